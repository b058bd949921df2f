/*
 * Turns scene-file JSON text into a SceneSpec and refuses the first bad value with the file name
 * and the value's place. ParseBounded parses the text under caps on size, depth and value count.
 * ParseScene then walks the document through Object, which rejects unknown keys, and Value, whose
 * typed readers check type and range and throw SceneError naming a JSON pointer. Sections are read
 * in a fixed order (screen, memory, cameras, objects), each filling fields of the spec, and
 * duplicate camera and object ids are then refused. LoadSceneFile reads a file under the same byte
 * cap and passes its folder on for relative picture names; FindCamera looks a camera up in the
 * finished spec.
 */
#include "SceneFile.h"

#include <OvCollection.h>
#include <PxImage.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

namespace ovapp {

namespace {

using nlohmann::json;

// ---------------------------------------------------------------------------
// Places and messages
// ---------------------------------------------------------------------------

// A JSON pointer one step below `at`.
std::string Below(const std::string& at, const std::string& key) {
    // Each character is escaped on its own, so the key "a/b" under "/objects" gives
    // "/objects/a~1b", and a literal "~1" in a key becomes "~01", which is never read back as a
    // slash.
    std::string escaped;
    for (char c : key) {
        if (c == '~')
            escaped += "~0";
        else if (c == '/')
            escaped += "~1";
        else
            escaped += c;
    }
    return at + "/" + escaped;
}

std::string Below(const std::string& at, std::size_t index) {
    return at + "/" + std::to_string(index);
}

std::string Shown(double value) {
    // Default stream formatting keeps six significant digits, so the bound kFar appears in
    // messages as "1e+09".
    std::ostringstream text;
    text << value;
    return text.str();
}

// One value of the file and where it is.
class Value {
public:
    // Holds references to the JSON value and the file name, so a Value, and any Object built on
    // it, must not outlive the parsed document and the file string.
    Value(const json& value, std::string at, const std::string& file)
        : m_Json(value), m_strAt(std::move(at)), m_File(file) {}

    [[noreturn]] void Fail(const std::string& message) const {
        // An empty pointer is the document root; every reader reports through here, so each
        // message reads like "file: /cameras/0/up: ...".
        throw SceneError(m_File + ": " + (m_strAt.empty() ? "top level" : m_strAt) + ": " +
                         message);
    }
    [[noreturn]] void Expected(const char* what) const {
        Fail(std::string("expected ") + what + ", found " + Found());
    }

    const json& Json() const { return m_Json; }
    const std::string& At() const { return m_strAt; }
    const std::string& File() const { return m_File; }

    double Number(double min, double max) const {
        // Non-numbers are refused first, then anything outside [min, max], with both ends
        // inclusive.
        if (!m_Json.is_number())
            Expected("a number");
        const double value = m_Json.get<double>();
        if (!std::isfinite(value) || value < min || value > max)
            Fail("must be from " + Shown(min) + " to " + Shown(max) + ", found " + Shown(value));
        return value;
    }
    // A number above `min`, at most `max`.
    double NumberAbove(double min, double max) const {
        // The inclusive range is checked first, so NumberAbove(0, 1e7) refuses -1 with the range
        // message and 0 with the "greater than" one.
        const double value = Number(min, max);
        if (value <= min)
            Fail("must be greater than " + Shown(min) + ", found " + Shown(value));
        return value;
    }
    long long Integer(long long min, long long max) const {
        // A number equal to its own floor is whole, so 3.0 passes and 2.5 is refused; the range is
        // then compared in doubles before the cast.
        if (!m_Json.is_number() || m_Json.get<double>() != std::floor(m_Json.get<double>()))
            Expected("a whole number");
        const double value = m_Json.get<double>();
        if (value < static_cast<double>(min) || value > static_cast<double>(max))
            Fail("must be a whole number from " + std::to_string(min) + " to " +
                 std::to_string(max) + ", found " + Shown(value));
        return static_cast<long long>(value);
    }
    bool Bool() const {
        if (!m_Json.is_boolean())
            Expected("true or false");
        return m_Json.get<bool>();
    }
    std::string String(bool allowEmpty = true) const {
        if (!m_Json.is_string())
            Expected("a string");
        std::string text = m_Json.get<std::string>();
        if (!allowEmpty && text.empty())
            Fail("must not be empty");
        // The NUL check applies whether or not empty text is allowed.
        if (text.find('\0') != std::string::npos)
            Fail("must not hold a NUL character");
        return text;
    }
    // "#rrggbb" or [r, g, b] with components 0..255.
    CPxRGB Color() const {
        if (m_Json.is_string()) {
            const std::string text = m_Json.get<std::string>();
            int parts[3];
            // Only '#' followed by exactly six hex digits is accepted, each pair read in base 16:
            // "#ff8000" gives 255, 128, 0. Any other string fails below rather than falling
            // through to the array form.
            if (text.size() == 7 && text[0] == '#' &&
                text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
                for (int i = 0; i < 3; ++i)
                    parts[i] = std::stoi(text.substr(1 + 2 * i, 2), nullptr, 16);
                return CPxRGB{parts[0], parts[1], parts[2]};
            }
            Fail("expected a colour as \"#rrggbb\", found \"" + text + "\"");
        }
        if (!m_Json.is_array() || m_Json.size() != 3)
            Expected("a colour (\"#rrggbb\" or [red, green, blue])");
        int parts[3];
        // Each component goes through Integer(0, 255), so a fault names its own element, such as
        // ".../color/1".
        for (std::size_t i = 0; i < 3; ++i)
            parts[i] = static_cast<int>(Item(i).Integer(0, 255));
        return CPxRGB{parts[0], parts[1], parts[2]};
    }
    // [x, y, z] of finite numbers.
    COv3DPoint Point() const {
        if (!m_Json.is_array() || m_Json.size() != 3)
            Expected("a point [x, y, z]");
        double parts[3];
        for (std::size_t i = 0; i < 3; ++i)
            parts[i] = Item(i).Number(-kFar, kFar);
        return COv3DPoint{parts[0], parts[1], parts[2]};
    }
    // [x, y, z], not all zero.
    COv3DPoint Direction() const {
        const COv3DPoint v = Point();
        // Only exact zeros are refused, so a tiny non-zero vector passes.
        if (v.x == 0 && v.y == 0 && v.z == 0)
            Fail("a direction must not be [0, 0, 0]");
        return v;
    }
    // The i-th element of an array.
    Value Item(std::size_t index) const {
        // The index and the array's size are not checked here; every caller has already checked
        // the value's size (via Array, or by is_array with size 3 or 2).
        return Value(m_Json[index], Below(m_strAt, index), m_File);
    }
    // A non-empty array.
    std::size_t Array(const char* what) const {
        // Returns the size, 0 for an empty array; callers that need elements refuse 0 themselves.
        if (!m_Json.is_array())
            Expected(what);
        return m_Json.size();
    }

    // Coordinates beyond this are refused: the projection works in doubles but turns
    // them into 32-bit pixels.
    static constexpr double kFar = 1e9;

private:
    // Strings are quoted and scalars shown as JSON text, but arrays and objects are shown only by
    // their kind, so a large value is not dumped into a message.
    std::string Found() const {
        if (m_Json.is_string())
            return "\"" + m_Json.get<std::string>() + "\"";
        if (m_Json.is_number() || m_Json.is_boolean() || m_Json.is_null())
            return m_Json.dump();
        return std::string(m_Json.is_array() ? "an array" : "an object");
    }

    const json& m_Json;
    std::string m_strAt;
    const std::string& m_File;
};

// A JSON object whose keys are checked against the ones it may have.
class Object {
public:
    Object(const Value& value, const std::vector<const char*>& keys) : m_Value(value) {
        // Only this level's keys are checked; nested objects get their own Object with their own
        // list. The first unknown key fails, and the message lists every allowed key in the order
        // given.
        if (!value.Json().is_object())
            value.Expected("an object");
        for (const auto& item : value.Json().items()) {
            bool known = false;
            std::string list;
            for (const char* key : keys) {
                known = known || item.key() == key;
                list += std::string(list.empty() ? "" : ", ") + key;
            }
            if (!known)
                Value(item.value(), Below(value.At(), item.key()), value.File())
                    .Fail("unknown key \"" + item.key() + "\" (expected one of: " + list + ")");
        }
    }

    bool Has(const char* key) const { return m_Value.Json().contains(key); }
    // Get fails when the key is absent, so optional keys go through Has first or through the
    // fallback helpers below.
    Value Get(const char* key) const {
        if (!Has(key))
            m_Value.Fail(std::string("missing required key \"") + key + "\"");
        return Value(m_Value.Json()[key], Below(m_Value.At(), key), m_Value.File());
    }
    const Value& Self() const { return m_Value; }

    bool Bool(const char* key, bool fallback) const {
        // A missing key yields the fallback, but a present key of the wrong type or range fails
        // rather than falling back.
        return Has(key) ? Get(key).Bool() : fallback;
    }
    CPxRGB Color(const char* key, CPxRGB fallback) const {
        return Has(key) ? Get(key).Color() : fallback;
    }
    int Integer(const char* key, int fallback, int min, int max) const {
        return Has(key) ? static_cast<int>(Get(key).Integer(min, max)) : fallback;
    }

private:
    Value m_Value;
};

// ---------------------------------------------------------------------------
// Sections
// ---------------------------------------------------------------------------

bool IsUrl(const std::string& name) {
    // Any name containing "://" counts as a URL.
    return name.find("://") != std::string::npos;
}

bool IsVersionName(const std::string& name) {
    // rfind from position 0 can only match at the start, so this tests for the prefix alone.
    return name.rfind(OV_VERSION_PREFIX, 0) == 0;
}

// A picture name as the stream creators take it: URLs and collection version names
// as they are, paths made absolute against the scene's folder and checked to be there.
std::string PictureName(const Value& value, const std::string& folder) {
    std::string name = value.String(false);
    if (IsUrl(name) || IsVersionName(name))
        return name;
    // String(false) guarantees a first character. A relative "a.jpg" with folder "/scenes" becomes
    // "/scenes/a.jpg"; an empty folder leaves it relative to the working directory.
    if (name[0] != '/' && !folder.empty())
        name = folder + "/" + name;
    struct stat info {};
    if (stat(name.c_str(), &info) != 0)
        value.Fail("no picture file at " + name);
    // Only regular files pass, so a directory or a device named as a picture is refused here.
    if (!S_ISREG(info.st_mode))
        value.Fail(name + " is not a file");
    return name;
}

void ReadScreen(const Object& screen, SceneSpec& scene, const std::string& folder) {
    // Absent keys keep the spec's current values, the defaults 1280 by 720 on black.
    scene.width = screen.Integer("width", scene.width, 1, kMaxScreenSide);
    scene.height = screen.Integer("height", scene.height, 1, kMaxScreenSide);
    scene.background = screen.Color("background", scene.background);
    if (screen.Has("backgroundPicture"))
        scene.backgroundPicture = PictureName(screen.Get("backgroundPicture"), folder);
    if (screen.Has("backgroundPlacement")) {
        const Value value = screen.Get("backgroundPlacement");
        // The spelling must match exactly, so "centered" is refused.
        static const std::map<std::string, Placement> kPlacements = {
            {"stretched", Placement::STRETCHED},
            {"centred", Placement::CENTRED},
            {"lower-left", Placement::LOWER_LEFT},
            {"tiled", Placement::TILED}};
        const auto found = kPlacements.find(value.String());
        if (found == kPlacements.end())
            value.Fail("expected \"stretched\", \"centred\", \"lower-left\" or \"tiled\"");
        scene.placement = found->second;
    }
}

void ReadMemory(const Object& memory, SceneSpec& scene) {
    // An absent budgetMB gives 64 directly rather than keeping the spec's field; 0 is accepted.
    scene.budgetMB = static_cast<unsigned int>(memory.Integer("budgetMB", 64, 0, 2047));
    scene.loadingThreads = memory.Integer("loadingThreads", scene.loadingThreads, 1, 10);
}

CameraSpec ReadCamera(const Value& value, std::size_t index) {
    const Object camera(value, {"id", "position", "forward", "up", "range", "focus"});
    CameraSpec spec;
    // An unnamed camera takes its array index as its id, e.g. "2"; CheckUnique treats these like
    // given ids.
    spec.id = camera.Has("id") ? camera.Get("id").String(false) : std::to_string(index);
    if (camera.Has("position"))
        spec.position = camera.Get("position").Point();
    if (camera.Has("forward"))
        spec.forward = camera.Get("forward").Direction();
    if (camera.Has("up"))
        spec.up = camera.Get("up").Direction();
    const COv3DPoint& f = spec.forward;
    const COv3DPoint& u = spec.up;
    // The cross product of forward and up: the defaults (0,0,1) and (0,1,0) give (-1,0,0), while
    // up [0,0,2] gives zero and is refused.
    const COv3DPoint cross{f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
    if (cross.x == 0 && cross.y == 0 && cross.z == 0)
        camera.Self().Fail("\"forward\" and \"up\" must not be parallel");
    spec.range = static_cast<unsigned int>(camera.Integer("range", 1000000, 1, 2000000000));
    if (camera.Has("focus"))
        spec.focus = camera.Get("focus").NumberAbove(0, 1e7);
    return spec;
}

FrameSpec ReadFrame(const Value& value) {
    const Object frame(value, {"width", "color", "scaled"});
    FrameSpec spec;
    // A present frame defaults to 1 pixel wide; 0 may still be given explicitly.
    spec.width = frame.Integer("width", 1, 0, 1000);
    spec.color = frame.Color("color", spec.color);
    spec.scaled = frame.Bool("scaled", false);
    return spec;
}

COvSize3D ReadSize(const Value& value) {
    if (!value.Json().is_array() || value.Json().size() != 2)
        value.Expected("a size [width, height]");
    // Both sides must be above 0 and at most kFar.
    return COvSize3D{value.Item(0).NumberAbove(0, Value::kFar),
                     value.Item(1).NumberAbove(0, Value::kFar)};
}

// The upright size of the picture file at `path` from its header, false when it has none.
bool ProbeSize(const std::string& path, int& width, int& height) {
    // Only files: a pipe or a device could block the read.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    CPxImageHeader* header = nullptr;
    // The header returned here is deleted once its upright sides are read; a nonzero result or a
    // null header means there is no size to read.
    if (PxProbeImage(path.c_str(), &header) != 0 || header == nullptr)
        return false;
    width = header->GetUprightWidth();
    height = header->GetUprightHeight();
    delete header;
    // A zero side counts as no size.
    return width > 0 && height > 0;
}

// The size of a version whose file says none: its header, or for a collection version
// ("orvane-version:<side>:<path>") the original's header reduced as the collection
// reduces it.
void ProbeVersion(const Value& name, VersionSpec& v) {
    // A URL cannot be probed from a local header, so its sizes must be given in the file.
    if (IsUrl(v.name))
        name.Fail("a picture named by URL needs its \"width\" and \"height\"");
    std::string path = v.name;
    int side = 0;
    // For a prefixed name whose rest is "512:/p/a.jpg", side is 512 and path is "/p/a.jpg"; with
    // no colon the path is empty and ProbeSize fails. A plain path keeps side 0.
    if (IsVersionName(v.name)) {
        const std::string rest = v.name.substr(std::strlen(OV_VERSION_PREFIX));
        const std::size_t colon = rest.find(':');
        side = std::atoi(rest.substr(0, colon).c_str());
        path = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    }
    COvPhoto photo;
    photo.m_strPath = path;
    if (!ProbeSize(path, photo.m_nWidth, photo.m_nHeight))
        name.Fail("cannot read the size of " + path +
                  " from its header: give \"width\" and "
                  "\"height\"");
    // The first listed version whose side matches supplies both width and height.
    for (const COvVersion& version : OvPictureVersions(photo)) {
        if (version.m_nSide == side) {
            v.width = version.m_nWidth;
            v.height = version.m_nHeight;
            return;
        }
    }
    name.Fail("no version of side " + std::to_string(side) + " for " + path);
}

void ReadPicture(const Object& object, ObjectSpec& spec, const std::string& folder) {
    const Value versions = object.Get("versions");
    const std::size_t count = versions.Array("an array of versions");
    // Unlike the object list, a picture's version list must not be empty.
    if (count == 0)
        versions.Fail("a picture needs at least one version");
    for (std::size_t i = 0; i < count; ++i) {
        const Object version(versions.Item(i), {"name", "width", "height"});
        VersionSpec v;
        v.name = PictureName(version.Get("name"), folder);
        // Sizes left out are read from the file's header.
        if (!version.Has("width") || !version.Has("height"))
            ProbeVersion(version.Get("name"), v);
        // Given sizes override probed ones, so a file may give one side and take the other from
        // the header.
        if (version.Has("width"))
            v.width = static_cast<int>(version.Get("width").Integer(1, 32768));
        if (version.Has("height"))
            v.height = static_cast<int>(version.Get("height").Integer(1, 32768));
        spec.versions.push_back(v);
    }
}

void ReadText(const Object& object, ObjectSpec& spec) {
    spec.text = object.Get("text").String();
    if (object.Has("pixels")) {
        const Value pixels = object.Get("pixels");
        if (!pixels.Json().is_array() || pixels.Json().size() != 2)
            pixels.Expected("a size in pixels [width, height]");
        // Each side may be from 0 to kMaxTextPixels; 0 leaves that side to be measured from the
        // text.
        spec.pixels.width = static_cast<int>(pixels.Item(0).Integer(0, kMaxTextPixels));
        spec.pixels.height = static_cast<int>(pixels.Item(1).Integer(0, kMaxTextPixels));
    }
    // Without a style the TextStyleSpec defaults stand; with one, each absent key keeps its
    // default.
    if (!object.Has("style"))
        return;
    const Object style(object.Get("style"), {"font", "points", "color", "background", "bold",
                                             "italic", "underline", "strikeout", "fixedSize"});
    TextStyleSpec& s = spec.textStyle;
    if (style.Has("font"))
        s.font = style.Get("font").String(false);
    s.points = style.Integer("points", s.points, 1, 400);
    s.color = style.Color("color", s.color);
    s.background = style.Color("background", s.background);
    s.bold = style.Bool("bold", s.bold);
    s.italic = style.Bool("italic", s.italic);
    s.underline = style.Bool("underline", s.underline);
    s.strikeout = style.Bool("strikeout", s.strikeout);
    s.fixedSize = style.Bool("fixedSize", s.fixedSize);
}

void ReadLine(const Object& object, ObjectSpec& spec) {
    spec.start = object.Get("start").Point();
    spec.end = object.Get("end").Point();
    if (!object.Has("style"))
        return;
    const Object style(object.Get("style"), {"width", "color", "startArrow", "endArrow", "scaled"});
    LineStyleSpec& s = spec.lineStyle;
    // A line is at least 1 pixel wide, unlike a frame, which may be 0.
    s.width = style.Integer("width", s.width, 1, 1000);
    s.color = style.Color("color", s.color);
    s.startArrow = style.Bool("startArrow", s.startArrow);
    s.endArrow = style.Bool("endArrow", s.endArrow);
    s.scaled = style.Bool("scaled", s.scaled);
}

ObjectSpec ReadObject(const Value& value, std::size_t index, const std::string& folder) {
    if (!value.Json().is_object())
        value.Expected("an object");
    // "type" is read before an Object is built, because the allowed key list depends on it.
    if (!value.Json().contains("type"))
        value.Fail("missing required key \"type\"");
    const Value type(value.Json()["type"], Below(value.At(), "type"), value.File());
    const std::string kind = type.String();
    ObjectSpec spec;
    spec.where = value.At();
    // Lines take no position or size; their keys and fields differ from the other two kinds.
    if (kind == "line") {
        const Object object(value, {"type", "id", "start", "end", "style", "visible", "selected"});
        spec.kind = ObjectSpec::LINE;
        ReadLine(object, spec);
        spec.visible = object.Bool("visible", true);
        spec.selected = object.Bool("selected", false);
        spec.id =
            object.Has("id") ? object.Get("id").String(false) : "line " + std::to_string(index);
        return spec;
    }
    if (kind != "picture" && kind != "text")
        type.Fail("expected \"picture\", \"text\" or \"line\", found \"" + kind + "\"");
    const bool picture = kind == "picture";
    static const std::vector<const char*> kPictureKeys = {
        "type", "id", "position", "size", "versions", "frame", "visible", "selected"};
    static const std::vector<const char*> kTextKeys = {"type",    "id",      "position", "size",
                                                       "text",    "style",   "pixels",   "frame",
                                                       "visible", "selected"};
    // A picture may not carry text keys, nor a text "versions"; each fails as an unknown key.
    const Object object(value, picture ? kPictureKeys : kTextKeys);
    spec.kind = picture ? ObjectSpec::PICTURE : ObjectSpec::TEXT;
    spec.id =
        object.Has("id") ? object.Get("id").String(false) : kind + " " + std::to_string(index);
    spec.position = object.Get("position").Point();
    spec.size = ReadSize(object.Get("size"));
    spec.visible = object.Bool("visible", true);
    spec.selected = object.Bool("selected", false);
    if (object.Has("frame"))
        spec.frame = ReadFrame(object.Get("frame"));
    if (picture)
        ReadPicture(object, spec, folder);
    else
        ReadText(object, spec);
    return spec;
}

// Ids name objects in messages and in the viewer: each is used once.
template <class Spec>
void CheckUnique(const std::vector<Spec>& items, const Value& list) {
    std::map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Ids "a", "b", "a" fail at "/cameras/2", naming "/cameras/0". An unnamed camera at index
        // 1 takes id "1", so it clashes with an earlier camera named "1".
        const auto [at, fresh] = seen.emplace(items[i].id, i);
        if (!fresh)
            list.Item(i).Fail("id \"" + items[i].id + "\" is used twice (also at " +
                              Below(list.At(), at->second) + ")");
    }
}

// Line and column of a byte offset, both counted from 1.
std::string LineAndColumn(const std::string& text, std::size_t offset) {
    // The offset is clamped to the text. For "a\nbc" at offset 3 the result is "2:2".
    offset = std::min(offset, text.size());
    int line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return std::to_string(line) + ":" + std::to_string(offset - lineStart + 1);
}

// Where the array or object that opens nesting level kMaxSceneDepth + 1 begins, for
// the message (the text parsed up to there).
std::size_t TooDeepAt(const std::string& text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Strings are tracked so that brackets inside them are not counted; a backslash skips the
        // next character, so \" does not end the string.
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Returns the offset of the first opener that brings the nesting to 65 levels.
            if (++depth > kMaxSceneDepth)
                return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return text.size();
}

// The parsed document, its size, depth and number of values bounded while it is read:
// a few megabytes of brackets would otherwise take gigabytes.
json ParseBounded(const std::string& text, const std::string& file) {
    // Checked here as well as in LoadSceneFile, because ParseScene may be given text directly.
    if (text.size() > kMaxSceneBytes)
        throw SceneError(file + ": larger than " + std::to_string(kMaxSceneBytes >> 20) +
                         " MB, not a scene file");
    std::size_t values = 0;
    // The callback runs while the parser works, so an oversized document is stopped before the
    // rest of it is built.
    const json::parser_callback_t bound = [&](int depth, json::parse_event_t event, json&) {
        using Event = json::parse_event_t;
        // Only openers and scalar values are counted; keys and closers pass through.
        if (event != Event::object_start && event != Event::array_start && event != Event::value)
            return true;
        // The depth here counts the containers around the one being opened, so the top-level
        // container is at 0 and the check first fires at level kMaxSceneDepth + 1. The position is
        // found by rescanning the text with TooDeepAt.
        if (event != Event::value && depth >= kMaxSceneDepth)
            throw SceneError(file + ":" + LineAndColumn(text, TooDeepAt(text)) +
                             ": nested deeper than " + std::to_string(kMaxSceneDepth) + " levels");
        // Each container and each scalar counts once.
        if (++values > kMaxSceneValues)
            throw SceneError(file + ": more than " + std::to_string(kMaxSceneValues) +
                             " values, not a scene file");
        return true;
    };
    try {
        return json::parse(text, bound);
    } catch (const json::parse_error& e) {
        // The parser's own text carries its id and position; keep only the reason.
        std::string reason = e.what();
        const std::size_t start = reason.find("syntax error");
        if (start != std::string::npos)
            reason = reason.substr(start);
        // The byte the parser reports is one past the offending character.
        throw SceneError(file + ":" + LineAndColumn(text, e.byte == 0 ? 0 : e.byte - 1) + ": " +
                         reason);
    } catch (const json::exception& e) {
        // A number past the range of a double, as 1e999; the parser names it.
        std::string reason = e.what();
        // Drops everything up to and including "] ", the bracketed exception id; if that is not
        // found, the whole text is kept.
        const std::size_t start = reason.find("] ");
        throw SceneError(file + ": " +
                         (start != std::string::npos ? reason.substr(start + 2) : reason));
    }
}

std::string FolderOf(const std::string& path) {
    // "scenes/a.json" gives "scenes", "a.json" gives "." and "/a.json" gives "/".
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

SceneSpec ParseScene(const std::string& text, const std::string& file, const std::string& folder) {
    const json document = ParseBounded(text, file);
    // The root has an empty pointer and appears as "top level" in messages.
    const Object root(Value(document, "", file),
                      {"format", "screen", "memory", "cameras", "objects"});
    if (root.Has("format"))
        root.Get("format").Integer(1, 1);
    SceneSpec scene;
    scene.file = file;
    if (root.Has("screen"))
        ReadScreen(Object(root.Get("screen"), {"width", "height", "background", "backgroundPicture",
                                               "backgroundPlacement"}),
                   scene, folder);
    if (root.Has("memory"))
        ReadMemory(Object(root.Get("memory"), {"budgetMB", "loadingThreads"}), scene);
    // "cameras" and "objects" are required, and Get fails when either is absent; cameras must then
    // number at least one.
    const Value cameras = root.Get("cameras");
    const std::size_t cameraCount = cameras.Array("an array of cameras");
    if (cameraCount == 0)
        cameras.Fail("a scene needs at least one camera");
    for (std::size_t i = 0; i < cameraCount; ++i)
        scene.cameras.push_back(ReadCamera(cameras.Item(i), i));
    // Ids are checked only after every camera is read, so a duplicate's message can point back to
    // the first use.
    CheckUnique(scene.cameras, cameras);
    const Value objects = root.Get("objects");
    const std::size_t objectCount = objects.Array("an array of objects");
    // An empty object list is accepted.
    for (std::size_t i = 0; i < objectCount; ++i)
        scene.objects.push_back(ReadObject(objects.Item(i), i, folder));
    CheckUnique(scene.objects, objects);
    return scene;
}

SceneSpec LoadSceneFile(const std::string& path) {
    // Binary mode passes the bytes to the parser unchanged.
    std::ifstream in(path, std::ios::binary);
    struct stat info {};
    // Unreadable paths and directories are refused before any reading.
    if (!in || stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        throw SceneError(path + ": cannot read the scene file");
    const std::string tooLarge =
        path + ": larger than " + std::to_string(kMaxSceneBytes >> 20) + " MB, not a scene file";
    // A file is refused before it is read; what has no size (a pipe, a device) while
    // it is read.
    if (static_cast<std::uintmax_t>(info.st_size) > kMaxSceneBytes)
        throw SceneError(tooLarge);
    std::string text;
    char block[1 << 16];
    // A short last block makes read() false but leaves gcount() non-zero, so it is still appended;
    // the next read gives 0 and ends the loop. Checking after each block holds a pipe to at most
    // kMaxSceneBytes plus one block.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        text.append(block, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxSceneBytes)
            throw SceneError(tooLarge);
    }
    // Reaching the end sets eof and fail; only bad() marks a real read error.
    if (in.bad())
        throw SceneError(path + ": cannot read the scene file");
    return ParseScene(text, path, FolderOf(path));
}

const CameraSpec* FindCamera(const SceneSpec& scene, const std::string& name) {
    // With no cameras there is nothing to return, even for an empty name.
    if (scene.cameras.empty())
        return nullptr;
    if (name.empty())
        return &scene.cameras.front();
    // Ids are tried first, so an id always wins over the same text read as an index.
    for (const CameraSpec& camera : scene.cameras) {
        if (camera.id == name)
            return &camera;
    }
    // The empty name was handled above, so this holds only for all-digit names; fewer than 9
    // digits keeps stoul in range. With no camera named "02", the name "02" picks index 2.
    if (name.find_first_not_of("0123456789") == std::string::npos && name.size() < 9) {
        const std::size_t index = std::stoul(name);
        if (index < scene.cameras.size())
            return &scene.cameras[index];
    }
    return nullptr;
}

}  // namespace ovapp
