/*
 * Turns a globe-camera track into rows of longitude, latitude and height in metres, then writes
 * them as CSV or KML text that replaces the file at the path in one step. ReadCameraKeyframes does
 * the reading; Rows adds the refusal of an empty track, so both writers fail before writing
 * anything. The KML writer builds two path placemarks and a tour of fly-to steps whose camera
 * heading and tilt come from spherical geometry between observer and target, with every height
 * taken relative to an optional ground function.
 */
#include "platform/host/display/animation_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/com/text.h"
#include "platform/com/file_io.h"

namespace velk::host {
namespace {

// Mean Earth radius in metres, used to turn the haversine angle into a ground distance.
constexpr double kEarthRadiusM = 6371008.8;
constexpr double kDeg = 3.14159265358979323846 / 180.0;

std::string Num(double v) {
  char buf[64];
  // Nine significant digits with no trailing zeros: 2500 gives 2500, 0.1 gives 0.1, and
  // 12.3456789012 gives 12.3456789.
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

std::string XmlText(const std::wstring& s) {
  std::string out;
  // Escaping runs over UTF-8 bytes; the bytes of multi-byte characters are all at least 0x80,
  // never match a case and pass through unchanged.
  for (char c : ToUtf8(s)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string CsvText(const std::wstring& s) {
  std::string t = ToUtf8(s);
  // Quoted only when needed: a"b,c becomes "a""b,c", while plain text stays as it is.
  if (t.find_first_of(",\"\n\r") == std::string::npos) return t;
  std::string out = "\"";
  for (char c : t) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

HRESULT Write(const std::string& path, const std::string& text) {
  // WriteFileAtomically reports success with 0; any other result becomes E_FAIL.
  return velk::WriteFileAtomically(path, text) == 0 ? S_OK : E_FAIL;
}

HRESULT Rows(IAnimationTrack* track, double factor, std::vector<CameraKeyframeRow>& rows) {
  HRESULT hr = ReadCameraKeyframes(track, factor, &rows);
  if (FAILED(hr)) return hr;
  // An empty track is refused here, so neither writer creates a file for it.
  return rows.empty() ? E_INVALIDARG : S_OK;
}

// Heading (degrees clockwise from north) and tilt (degrees from looking straight down) of a
// camera at the observer looking at the target.
void LookAngles(const CameraKeyframeRow& r, double& heading, double& tilt) {
  double phi1 = r.observerLat * kDeg, phi2 = r.targetLat * kDeg;
  double dl = (r.targetLon - r.observerLon) * kDeg;
  // Heading is the initial great-circle bearing: atan2 gives -180..180 degrees, and adding 360
  // before fmod maps it to 0..360, so -90 (west) becomes 270.
  double y = std::sin(dl) * std::cos(phi2);
  double x = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dl);
  heading = std::fmod(std::atan2(y, x) / kDeg + 360.0, 360.0);
  // Haversine: a is the squared half-chord, min keeps asin from getting a value just above 1
  // through rounding, and ground is the surface distance in metres.
  double a = std::pow(std::sin((phi2 - phi1) / 2), 2) +
             std::cos(phi1) * std::cos(phi2) * std::pow(std::sin(dl / 2), 2);
  double ground = 2 * kEarthRadiusM * std::asin(std::min(1.0, std::sqrt(a)));
  double drop = r.observerHeight - r.targetHeight;
  // Tilt comes from the ground distance and the height drop: an observer straight above the target
  // gives 0, one level with it 90 and one below it more than 90; the clamps keep the result within
  // 0..180.
  tilt = std::atan2(ground, drop) / kDeg;
  if (tilt < 0.0) tilt = 0.0;
  if (tilt > 180.0) tilt = 180.0;
}

// A height over the globe's ground at a place, as KML's relativeToGround gives it.
double AboveGround(const GroundHeight& ground, double lon, double lat, double height) {
  // Without a ground function the height is used as is, that is, over a surface at 0.
  return ground ? height - ground(lon, lat) : height;
}

std::string Coordinates(const std::vector<CameraKeyframeRow>& rows, bool observer,
                        const GroundHeight& ground) {
  std::string s;
  for (const auto& r : rows) {
    // KML coordinates are lon,lat,alt triples separated by single spaces.
    if (!s.empty()) s += ' ';
    const double lon = observer ? r.observerLon : r.targetLon;
    const double lat = observer ? r.observerLat : r.targetLat;
    const double h = observer ? r.observerHeight : r.targetHeight;
    s += Num(lon) + "," + Num(lat) + "," + Num(AboveGround(ground, lon, lat, h));
  }
  return s;
}

std::string PathPlacemark(const char* name, const std::vector<CameraKeyframeRow>& rows,
                          bool observer, const GroundHeight& ground) {
  // A single keyframe cannot form a line, so it becomes a point.
  std::string geometry = rows.size() > 1 ? "LineString" : "Point";
  return std::string("  <Placemark>\n    <name>") + name + "</name>\n    <" + geometry +
         ">\n      <altitudeMode>relativeToGround</altitudeMode>\n      <coordinates>" +
         Coordinates(rows, observer, ground) + "</coordinates>\n    </" + geometry +
         ">\n  </Placemark>\n";
}

}  // namespace

HRESULT ReadCameraKeyframes(IAnimationTrack* track, double heightFactor,
                            std::vector<CameraKeyframeRow>* rows) {
  if (!track || !rows) return E_POINTER;
  // rows is emptied first; if a keyframe cannot be read midway, the rows read so far remain in it.
  rows->clear();
  LONG type = 0;
  track->get_AnimationType(&type);
  // A failing get_AnimationType leaves type at 0, which is refused; !(heightFactor > 0) also
  // refuses NaN.
  if (type != kAnimationTypeGlobeCamera || !(heightFactor > 0.0)) return E_INVALIDARG;
  LONG count = 0;
  // A failing count leaves 0, and the result is an empty list with S_OK.
  track->get_KeyframeCount(&count);
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IAnimationKeyframe> k;
    HRESULT hr = track->get_Keyframe(i, k.put());
    if (FAILED(hr)) return hr;
    // A property that cannot be read counts as 0.
    auto value = [&](LONG p) {
      double v = 0.0;
      k->get_PropertyValue(p, &v);
      return v;
    };
    CameraKeyframeRow r;
    Bstr name;
    k->get_Name(&name);
    r.name = name.str();
    r.targetLat = value(kCameraTargetLatitude);
    r.targetLon = value(kCameraTargetLongitude);
    // Keyframe heights are kilometres times the height factor: 2.5 with a factor of 2 gives 2.5 /
    // 2 * 1000 = 1250 metres.
    r.targetHeight = value(kCameraTargetHeight) / heightFactor * 1000.0;
    r.observerLat = value(kCameraObserverLatitude);
    r.observerLon = value(kCameraObserverLongitude);
    r.observerHeight = value(kCameraObserverHeight) / heightFactor * 1000.0;
    rows->push_back(std::move(r));
  }
  return S_OK;
}

HRESULT WriteTrackCsv(IAnimationTrack* track, double heightFactor, const std::string& path) {
  std::vector<CameraKeyframeRow> rows;
  HRESULT hr = Rows(track, heightFactor, rows);
  if (FAILED(hr)) return hr;
  // The values of each row follow the header's order, observer before target, heights in metres.
  std::string text =
      "keyframe,observer_lon,observer_lat,observer_height_m,target_lon,target_lat,"
      "target_height_m\n";
  for (const auto& r : rows)
    text += CsvText(r.name) + "," + Num(r.observerLon) + "," + Num(r.observerLat) + "," +
            Num(r.observerHeight) + "," + Num(r.targetLon) + "," + Num(r.targetLat) + "," +
            Num(r.targetHeight) + "\n";
  return Write(path, text);
}

HRESULT WriteTrackKml(IAnimationTrack* track, double heightFactor, const std::string& path,
                      const GroundHeight& ground) {
  std::vector<CameraKeyframeRow> rows;
  HRESULT hr = Rows(track, heightFactor, rows);
  if (FAILED(hr)) return hr;
  Bstr name;
  track->get_Name(&name);
  const std::string title = XmlText(name.str());
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<kml xmlns=\"http://www.opengis.net/kml/2.2\" "
      "xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\n<Document>\n  <name>" +
      title + "</name>\n";
  // Observer path first, then target path, both drawn from the same rows.
  text += PathPlacemark("Camera path", rows, true, ground);
  text += PathPlacemark("Target path", rows, false, ground);
  text += "  <gx:Tour>\n    <name>" + title + "</name>\n    <gx:Playlist>\n";
  for (const auto& r : rows) {
    double heading = 0, tilt = 0;
    LookAngles(r, heading, tilt);
    // Each keyframe becomes a one-second smooth flight to the observer's position, aimed by the
    // computed heading and tilt.
    text +=
        "      <gx:FlyTo>\n        <gx:duration>1</gx:duration>\n"
        "        <gx:flyToMode>smooth</gx:flyToMode>\n        <Camera>\n"
        "          <longitude>" +
        Num(r.observerLon) +
        "</longitude>\n"
        "          <latitude>" +
        Num(r.observerLat) +
        "</latitude>\n"
        "          <altitude>" +
        Num(AboveGround(ground, r.observerLon, r.observerLat, r.observerHeight)) +
        "</altitude>\n"
        "          <heading>" +
        Num(heading) +
        "</heading>\n"
        "          <tilt>" +
        Num(tilt) +
        "</tilt>\n"
        "          <altitudeMode>relativeToGround</altitudeMode>\n        </Camera>\n"
        "      </gx:FlyTo>\n";
  }
  text += "    </gx:Playlist>\n  </gx:Tour>\n</Document>\n</kml>\n";
  return Write(path, text);
}

}  // namespace velk::host
