// The 3-D view's picture: binary glTF read back through the library that wrote it (parts,
// counts, the cameras looking from the view's side), and a file that cannot be written leaves nothing.
#include "platform/host/display/scene_picture.h"

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fixtures/planted_links.h"
#include "tests/fixtures/small_tmpfs.h"
#include "tests/fixtures/tool_output.h"

namespace velk::host {
namespace {

using test::ScratchDir;

ScenePicture TwoTrianglesALineAndAPoint() {
  ScenePicture p;
  PictureMesh ground;
  ground.name = "ground";
  ground.positions = {0, 0, 0, 10, 0, 0, 0, 0, -10, 10, 5, -10};
  ground.colours.assign(16, 1.0f);
  ground.indices = {0, 1, 2, 2, 1, 3};
  p.meshes.push_back(ground);
  PictureLines lines;
  lines.name = "obs.wireframe";
  lines.positions = {0, 0, 0, 0, 10, 0};
  p.lines.push_back(lines);
  PicturePoints points;
  points.name = "towns";
  points.positions = {5, 1, -5};
  p.points.push_back(points);
  p.hasCamera = true;
  p.eye = {0, 100, 100};
  p.target = {0, 0, 0};
  return p;
}

TEST(ScenePicture, WrittenAsBinaryGltfThatTheReaderTakesBack) {
  ScratchDir dir;
  const std::string file = dir / "scene.glb";
  std::string problem;
  ASSERT_TRUE(WriteSceneGlb(TwoTrianglesALineAndAPoint(), file, &problem)) << problem;
  EXPECT_FALSE(std::filesystem::exists(file + ".partial"));

  tinygltf::TinyGLTF reader;
  tinygltf::Model model;
  std::string err, warn;
  ASSERT_TRUE(reader.LoadBinaryFromFile(&model, &err, &warn, file)) << err;
  ASSERT_EQ(model.meshes.size(), 3u);
  EXPECT_EQ(model.meshes[0].name, "ground");
  EXPECT_EQ(model.meshes[0].primitives[0].mode, TINYGLTF_MODE_TRIANGLES);
  const auto& indices = model.accessors[static_cast<std::size_t>(model.meshes[0].primitives[0].indices)];
  EXPECT_EQ(indices.count, 6u);
  const auto& position =
      model.accessors[static_cast<std::size_t>(model.meshes[0].primitives[0].attributes.at("POSITION"))];
  EXPECT_EQ(position.count, 4u);
  EXPECT_EQ(position.maxValues, (std::vector<double>{10, 5, 0}));
  EXPECT_EQ(model.meshes[1].primitives[0].mode, TINYGLTF_MODE_LINE);
  EXPECT_EQ(model.meshes[2].primitives[0].mode, TINYGLTF_MODE_POINTS);

  // The first node is the camera that shows the whole scene, from the view's side: its -z
  // axis, turned by the node's rotation, points as the view's from (0, 100, 100) to the origin;
  // the view's own camera follows, standing at its eye.
  ASSERT_EQ(model.cameras.size(), 2u);
  const tinygltf::Node& camera = model.nodes[static_cast<std::size_t>(model.scenes[0].nodes[0])];
  EXPECT_EQ(camera.camera, 0);
  const tinygltf::Node& view = model.nodes[static_cast<std::size_t>(model.scenes[0].nodes[1])];
  EXPECT_EQ(view.camera, 1);
  EXPECT_EQ(view.translation, (std::vector<double>{0, 100, 100}));
  const auto& q = camera.rotation;
  ASSERT_EQ(q.size(), 4u);
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  const double fx = -(2 * (x * z + w * y)), fy = -(2 * (y * z - w * x)),
               fz = -(1 - 2 * (x * x + y * y));
  EXPECT_NEAR(fx, 0, 1e-9);
  EXPECT_NEAR(fy, -std::sqrt(0.5), 1e-9);
  EXPECT_NEAR(fz, -std::sqrt(0.5), 1e-9);
}

TEST(ScenePicture, AFileThatCannotBeWrittenLeavesNothing) {
  ScratchDir dir;
  const std::string file = dir / "no-such-folder/scene.glb";
  std::string problem;
  EXPECT_FALSE(WriteSceneGlb(TwoTrianglesALineAndAPoint(), file, &problem));
  EXPECT_NE(problem.find("cannot write"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(file + ".partial"));
}

// A scene of some hundred kilobytes: a ground of n x n points.
ScenePicture BigGround(int n) {
  ScenePicture p = TwoTrianglesALineAndAPoint();
  PictureMesh ground;
  ground.name = "big ground";
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      ground.positions.insert(ground.positions.end(), {float(c), float(r), float((c * r) % 7)});
  for (int r = 0; r + 1 < n; ++r)
    for (int c = 0; c + 1 < n; ++c) {
      const auto i = static_cast<unsigned>(r * n + c), w = static_cast<unsigned>(n);
      ground.indices.insert(ground.indices.end(), {i, i + 1, i + w, i + 1, i + w + 1, i + w});
    }
  p.meshes.push_back(ground);
  return p;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ScenePicture, LinksPlantedBesideTheSceneAreNotFollowed) {
  ScratchDir dir;
  const std::string file = dir / "scene.glb";
  std::ofstream(file, std::ios::binary) << "the older scene";
  const test::PlantedLinks links(file);
  std::string problem;
  ASSERT_TRUE(WriteSceneGlb(BigGround(100), file, &problem)) << problem;
  tinygltf::TinyGLTF reader;
  tinygltf::Model model;
  std::string err, warn;
  EXPECT_TRUE(reader.LoadBinaryFromFile(&model, &err, &warn, file)) << err;
  EXPECT_EQ(model.meshes.size(), 4u);
  links.ExpectUntouched();
}

// The disk fills while the scene is written over the user's older scene: the save fails and
// says why, the older scene stays whole, and no part of the new one is left.
TEST(ScenePicture, AFullDiskKeepsTheOlderSceneAndSaysWhy) {
  test::SmallTmpfs disk(1024);
  if (!disk.Unavailable().empty()) GTEST_SKIP() << disk.Unavailable();
  const std::string file = disk / "out.glb";
  std::string problem;
  ASSERT_TRUE(WriteSceneGlb(TwoTrianglesALineAndAPoint(), file, &problem)) << problem;
  const std::string older = Contents(file);
  ASSERT_TRUE(disk.Fill());
  EXPECT_FALSE(WriteSceneGlb(BigGround(200), file, &problem));
  EXPECT_NE(problem.find("disk full"), std::string::npos) << problem;
  EXPECT_EQ(Contents(file), older);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(disk.path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"filler", "filler.tail", "out.glb"}));
}

}  // namespace
}  // namespace velk::host
