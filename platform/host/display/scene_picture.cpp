/*
 * Turns a ScenePicture into a binary glTF file. WriteSceneGlb builds a tinygltf model with one
 * buffer and one scene. AddView appends each byte array to that buffer on a four-byte boundary,
 * AddFloats and AddIndices wrap those views in accessors, and AddMaterial and AddNode give each
 * part its own material and its own node in scene 0. Camera nodes are added before any part: first
 * an overview framing the bounding sphere of every finite position (BoundsOf, FrameSphere), then
 * the view's camera, both oriented by LookRotation. The model is encoded in memory, then handed to
 * NewFileBeside through Open, Write and Commit in that order.
 */
#include "platform/host/display/scene_picture.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>

#include "platform/com/file_io.h"
#include "platform/host/formats/dataset_files.h"

namespace velk::host {
namespace {

using Vec = std::array<double, 3>;

Vec Sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec Cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Length(const Vec& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
// Returns the fallback when the length is not above 1e-12; the negated test also catches a NaN
// length.
Vec Unit(const Vec& a, const Vec& fallback) {
  const double n = Length(a);
  if (!(n > 1e-12)) return fallback;
  return {a[0] / n, a[1] / n, a[2] / n};
}

// The rotation (x, y, z, w) that turns a glTF camera (looking down -z, up +y) to look from eye
// to target, turned by roll degrees about that line.
std::vector<double> LookRotation(const Vec& eye, const Vec& target, double roll) {
  // Eye equal to target gives a zero vector, so the camera falls back to looking down -z.
  const Vec f = Unit(Sub(target, eye), {0, 0, -1});
  // Right is forward crossed with world up; looking straight up or down makes that zero, so +x is
  // used. For f = (0,0,-1) this gives r = (1,0,0) and u = (0,1,0), the identity rotation.
  Vec r = Unit(Cross(f, {0, 1, 0}), {1, 0, 0});
  Vec u = Cross(r, f);
  if (roll != 0) {
    // Roll is in degrees; r and u turn together within their own plane, so f and the right angles
    // between the axes are kept.
    const double a = roll * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
    const Vec r2{r[0] * c + u[0] * s, r[1] * c + u[1] * s, r[2] * c + u[2] * s};
    const Vec u2{u[0] * c - r[0] * s, u[1] * c - r[1] * s, u[2] * c - r[2] * s};
    r = r2;
    u = u2;
  }
  // Columns of the rotation: r, u, -f.
  const double m00 = r[0], m01 = u[0], m02 = -f[0];
  const double m10 = r[1], m11 = u[1], m12 = -f[1];
  const double m20 = r[2], m21 = u[2], m22 = -f[2];
  // Matrix-to-quaternion conversion: it branches on the trace, or else on the largest diagonal
  // entry, so the square root's argument stays well above zero. For the identity, trace 3 gives s
  // = 0.25, w = 1 and x = y = z = 0.
  const double trace = m00 + m11 + m22;
  double x, y, z, w;
  if (trace > 0) {
    const double s = 0.5 / std::sqrt(trace + 1.0);
    w = 0.25 / s, x = (m21 - m12) * s, y = (m02 - m20) * s, z = (m10 - m01) * s;
  } else if (m00 > m11 && m00 > m22) {
    const double s = 2.0 * std::sqrt(1.0 + m00 - m11 - m22);
    w = (m21 - m12) / s, x = 0.25 * s, y = (m01 + m10) / s, z = (m02 + m20) / s;
  } else if (m11 > m22) {
    const double s = 2.0 * std::sqrt(1.0 + m11 - m00 - m22);
    w = (m02 - m20) / s, x = (m01 + m10) / s, y = 0.25 * s, z = (m12 + m21) / s;
  } else {
    const double s = 2.0 * std::sqrt(1.0 + m22 - m00 - m11);
    w = (m10 - m01) / s, x = (m02 + m20) / s, y = (m12 + m21) / s, z = 0.25 * s;
  }
  // Renormalised so rounding in the branches still leaves a unit quaternion.
  const double n = std::sqrt(x * x + y * y + z * z + w * w);
  return {x / n, y / n, z / n, w / n};
}

// Field of view and aspect are shared by both cameras, and FrameSphere uses them to fit the scene.
constexpr double kYFov = 0.8;  // radians
constexpr double kAspectRatio = 1.5;
// Floor for each near plane; the view camera always uses it.
constexpr double kNear = 1.0;
// The default overview looks down 50 degrees from the horizontal, from the +z side.
constexpr double kOverviewElevation = 50.0 * 3.14159265358979323846 / 180.0;
// The view's backward direction must rise at least this far above the horizontal before the
// overview takes it.
constexpr double kSteepestLowView = 20.0 * 3.14159265358979323846 / 180.0;

template <typename F>
void ForEachPosition(const ScenePicture& picture, F&& f) {
  // Visits x, y, z triples; a trailing one or two floats that do not make a full triple are
  // ignored.
  auto each = [&](const std::vector<float>& positions) {
    for (std::size_t i = 0; i + 2 < positions.size(); i += 3)
      f(Vec{positions[i], positions[i + 1], positions[i + 2]});
  };
  for (const PictureMesh& mesh : picture.meshes) each(mesh.positions);
  for (const PictureLines& lines : picture.lines) each(lines.positions);
  for (const PicturePoints& points : picture.points) each(points.positions);
}

// The sphere round the box of every position the picture holds.
struct SceneBounds {
  // Stays false when no position is finite; then centre and radius keep their zero defaults.
  bool any = false;
  Vec centre{0, 0, 0};
  double radius = 0.0;
};

// Non-finite positions are skipped. The centre is the box midpoint and the radius is half the
// diagonal, at least 1 so that a single point still frames. Example: (0,0,0) and (2,2,1) give
// centre (1,1,0.5) and radius sqrt(1+1+0.25) = 1.5.
SceneBounds BoundsOf(const ScenePicture& picture) {
  Vec lo{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
         std::numeric_limits<double>::max()};
  Vec hi{std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest(),
         std::numeric_limits<double>::lowest()};
  SceneBounds b;
  ForEachPosition(picture, [&](const Vec& p) {
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return;
    b.any = true;
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  });
  if (!b.any) return b;
  b.centre = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  b.radius = std::max(Length(Sub(hi, b.centre)), 1.0);
  return b;
}

struct OverviewCamera {
  Vec eye;
  double znear, zfar;
};

// A camera looking at the sphere's centre from the given direction, far enough back that the
// sphere lies inside the view on every side (a little margin kept), its near and far planes
// round it.
OverviewCamera FrameSphere(const Vec& centre, double radius, const Vec& direction) {
  const double halfY = kYFov / 2;
  // Horizontal half-angle from the aspect ratio: atan(1.5 * tan 0.4) is about 0.565, so the
  // vertical 0.4 is the narrower one.
  const double halfX = std::atan(kAspectRatio * std::tan(halfY));
  // The sphere just touches the narrower half-angle at radius / sin(angle); the 1.05 adds margin.
  // Radius 10 gives about 10.5 / 0.389, or roughly 27.
  const double distance = 1.05 * radius / std::sin(std::min(halfX, halfY));
  OverviewCamera c;
  c.eye = {centre[0] + direction[0] * distance, centre[1] + direction[1] * distance,
           centre[2] + direction[2] * distance};
  // Near is half the gap to the sphere's front, never below kNear, and far is twice the distance
  // to its back. Radius 10 at distance 27 gives near 8.5 and far 74.
  c.znear = std::max(kNear, 0.5 * (distance - radius));
  c.zfar = 2.0 * (distance + radius);
  return c;
}

// A perspective camera as a node of the scene, looking from eye to target.
void AddCamera(tinygltf::Model& m, const std::string& name, const Vec& eye, const Vec& target,
               double roll, double znear, double zfar) {
  // Requires scene 0 to exist. The camera is appended, and its node refers to it as the last
  // camera, places it at eye, and is listed in scene 0.
  tinygltf::Camera camera;
  camera.name = name;
  camera.type = "perspective";
  camera.perspective.yfov = kYFov;
  camera.perspective.aspectRatio = kAspectRatio;
  camera.perspective.znear = znear;
  camera.perspective.zfar = zfar;
  m.cameras.push_back(camera);
  tinygltf::Node node;
  node.name = name;
  node.camera = static_cast<int>(m.cameras.size() - 1);
  node.translation = {eye[0], eye[1], eye[2]};
  node.rotation = LookRotation(eye, target, roll);
  m.nodes.push_back(node);
  m.scenes[0].nodes.push_back(static_cast<int>(m.nodes.size() - 1));
}

// Appends the bytes to the one buffer, padded to four bytes, as a view of the given target.
int AddView(tinygltf::Model& m, const void* data, std::size_t bytes, int target) {
  // Requires buffer 0 to exist. Zero padding puts each view at a multiple of four, as float and
  // 32-bit index accessors need: a buffer of 6 bytes gets 2 zero bytes, and the view starts at
  // offset 8.
  auto& buffer = m.buffers[0].data;
  while (buffer.size() % 4) buffer.push_back(0);
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = buffer.size();
  view.byteLength = bytes;
  view.target = target;
  const auto* p = static_cast<const unsigned char*>(data);
  buffer.insert(buffer.end(), p, p + bytes);
  m.bufferViews.push_back(view);
  return static_cast<int>(m.bufferViews.size() - 1);
}

// Three components make VEC3 and any other count makes VEC4. The count is values divided by
// components, with any remainder dropped.
int AddFloats(tinygltf::Model& m, const std::vector<float>& values, int components, bool bounds) {
  tinygltf::Accessor a;
  a.bufferView =
      AddView(m, values.data(), values.size() * sizeof(float), TINYGLTF_TARGET_ARRAY_BUFFER);
  a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
  a.count = values.size() / static_cast<std::size_t>(components);
  a.type = components == 3 ? TINYGLTF_TYPE_VEC3 : TINYGLTF_TYPE_VEC4;
  // Per-axis min and max over i % 3, which fits three-component positions only; glTF asks for them
  // on POSITION accessors. Callers pass only non-empty positions here.
  if (bounds) {
    a.minValues.assign(3, std::numeric_limits<double>::max());
    a.maxValues.assign(3, std::numeric_limits<double>::lowest());
    for (std::size_t i = 0; i < values.size(); ++i) {
      a.minValues[i % 3] = std::min<double>(a.minValues[i % 3], values[i]);
      a.maxValues[i % 3] = std::max<double>(a.maxValues[i % 3], values[i]);
    }
  }
  m.accessors.push_back(a);
  return static_cast<int>(m.accessors.size() - 1);
}

// Indices are stored as unsigned 32-bit scalars, one per entry.
int AddIndices(tinygltf::Model& m, const std::vector<unsigned>& indices) {
  tinygltf::Accessor a;
  a.bufferView = AddView(m, indices.data(), indices.size() * sizeof(unsigned),
                         TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
  a.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
  a.count = indices.size();
  a.type = TINYGLTF_TYPE_SCALAR;
  m.accessors.push_back(a);
  return static_cast<int>(m.accessors.size() - 1);
}

// Gives a flat, non-metallic, fully rough material seen from both sides. An alpha below 1 switches
// it to blending.
int AddMaterial(tinygltf::Model& m, const Rgba& colour, bool unlit) {
  tinygltf::Material material;
  material.pbrMetallicRoughness.baseColorFactor = {colour[0], colour[1], colour[2], colour[3]};
  material.pbrMetallicRoughness.metallicFactor = 0.0;
  material.pbrMetallicRoughness.roughnessFactor = 1.0;
  material.doubleSided = true;
  if (colour[3] < 1.0f) material.alphaMode = "BLEND";
  if (unlit) {
    material.extensions["KHR_materials_unlit"] = tinygltf::Value(tinygltf::Value::Object());
    // Adds the unlit extension to the model's list only once, however many unlit materials follow.
    if (std::find(m.extensionsUsed.begin(), m.extensionsUsed.end(), "KHR_materials_unlit") ==
        m.extensionsUsed.end())
      m.extensionsUsed.push_back("KHR_materials_unlit");
  }
  m.materials.push_back(material);
  return static_cast<int>(m.materials.size() - 1);
}

// Each part gets its own mesh with a single primitive and its own node, listed in scene 0.
void AddNode(tinygltf::Model& m, const std::string& name, tinygltf::Primitive primitive) {
  tinygltf::Mesh mesh;
  mesh.name = name;
  mesh.primitives.push_back(std::move(primitive));
  m.meshes.push_back(mesh);
  tinygltf::Node node;
  node.name = name;
  node.mesh = static_cast<int>(m.meshes.size() - 1);
  m.nodes.push_back(node);
  m.scenes[0].nodes.push_back(static_cast<int>(m.nodes.size() - 1));
}

}  // namespace

bool WriteSceneGlb(const ScenePicture& picture, const std::string& path, std::string* problem) {
  tinygltf::Model m;
  m.asset.version = "2.0";
  m.asset.generator = "trevik scene view";
  // The helpers write into buffers[0] and scenes[0] without checking, so both must exist before
  // any of them runs.
  m.buffers.resize(1);
  m.scenes.resize(1);
  m.defaultScene = 0;

  // Two cameras: the first, which viewers open on, shows the whole scene; the second is the
  // view's own camera (a flight's last look may see only a patch of the ground).
  const SceneBounds bounds = BoundsOf(picture);
  if (bounds.any) {
    // The default overview direction rises 50 degrees towards +z.
    Vec direction{0.0, std::sin(kOverviewElevation), std::cos(kOverviewElevation)};
    if (picture.hasCamera) {
      // Seen from the view's side when the view looks down on the ground.
      const Vec back = Unit(Sub(picture.eye, picture.target), {0, 0, 0});
      // Example: an eye 100 above and 100 on the +z side of its target gives back = (0, 0.707,
      // 0.707); 0.707 is at least sin 20 degrees, about 0.342, so the overview looks from there.
      if (back[1] >= std::sin(kSteepestLowView)) direction = back;
    }
    const OverviewCamera overview = FrameSphere(bounds.centre, bounds.radius, direction);
    AddCamera(m, "camera", overview.eye, bounds.centre, 0.0, overview.znear, overview.zfar);
  }
  if (picture.hasCamera) {
    double farthest = 0.0;
    // Farthest distance from the eye to any position or to the target; a NaN distance leaves it
    // unchanged.
    ForEachPosition(
        picture, [&](const Vec& p) { farthest = std::max(farthest, Length(Sub(p, picture.eye))); });
    farthest = std::max(farthest, Length(Sub(picture.target, picture.eye)));
    // A far plane beyond everything the scene holds, seen from the camera (glTF asks for one
    // above the near plane).
    AddCamera(m, "view camera", picture.eye, picture.target, picture.roll, kNear,
              std::max(2.0 * farthest, 1000.0 * kNear));
  }
  for (const PictureMesh& mesh : picture.meshes) {
    // A mesh with no indices or no positions is skipped and gets no node.
    if (mesh.indices.empty() || mesh.positions.empty()) continue;
    tinygltf::Primitive p;
    p.mode = TINYGLTF_MODE_TRIANGLES;
    p.attributes["POSITION"] = AddFloats(m, mesh.positions, 3, true);
    // Vertex colours are used only when there is one RGBA per vertex, compared by integer
    // division; otherwise only the material colour shows.
    if (mesh.colours.size() / 4 == mesh.positions.size() / 3)
      p.attributes["COLOR_0"] = AddFloats(m, mesh.colours, 4, false);
    p.indices = AddIndices(m, mesh.indices);
    p.material = AddMaterial(m, mesh.colour, false);
    AddNode(m, mesh.name, std::move(p));
  }
  for (const PictureLines& lines : picture.lines) {
    // Fewer than two positions (6 floats) make no segment, so the part is skipped.
    if (lines.positions.size() < 6) continue;
    tinygltf::Primitive p;
    p.mode = TINYGLTF_MODE_LINE;
    p.attributes["POSITION"] = AddFloats(m, lines.positions, 3, true);
    p.material = AddMaterial(m, lines.colour, true);
    AddNode(m, lines.name, std::move(p));
  }
  for (const PicturePoints& points : picture.points) {
    if (points.positions.empty()) continue;
    tinygltf::Primitive p;
    p.mode = TINYGLTF_MODE_POINTS;
    p.attributes["POSITION"] = AddFloats(m, points.positions, 3, true);
    p.material = AddMaterial(m, points.colour, true);
    AddNode(m, points.name, std::move(p));
  }
  // When no part added bytes, the buffer gets four zero bytes, because a glTF buffer needs a
  // length of at least one.
  if (m.buffers[0].data.empty()) m.buffers[0].data.assign(4, 0);

  // The whole file is made in memory, then written beside the output with every write and the
  // sync checked, and only then takes the output's name.
  std::ostringstream glb;
  tinygltf::TinyGLTF writer;
  // Arguments ask for compact JSON and binary output. The stream's own state is also checked after
  // encoding.
  if (!writer.WriteGltfSceneToStream(&m, glb, false, true) || !glb) {
    if (problem) *problem = "cannot write " + path + ": the scene could not be encoded";
    return false;
  }
  NewFileBeside file(path);
  // Each step runs only after the previous one returned 0, so err holds the first failure, and the
  // file takes the final name only through Commit.
  int err = file.Open();
  if (err == 0) err = file.Write(glb.str());
  if (err == 0) err = file.Commit();
  if (err != 0) {
    if (problem)
      *problem = "cannot write " + path + ": " +
                 WriteFailureText(err, std::filesystem::path(path).parent_path());
    return false;
  }
  return true;
}

}  // namespace velk::host
