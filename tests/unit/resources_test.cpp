// The Windows resources as the resource compiler made them (a .res file,
// compiled by the test set-up): the version block, the manifest and the icon
// group are read back and checked, so that a broken Windows build shows on
// any system.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QSet>
#include <QString>
#include <QXmlStreamReader>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Windows resource type ordinals for an icon image, an icon group, a version block and a manifest.
constexpr int kIconImage = 3;
constexpr int kIconGroup = 14;
constexpr int kVersion = 16;
constexpr int kManifest = 24;

// Reads little-endian, so bytes 0x34 0x12 give 0x1234; a read past the end gives 0, so damaged
// data fails the checks instead of reading out of bounds.
quint16 U16(const QByteArray& d, qsizetype at) {
  return at + 2 <= d.size() ? quint16(quint8(d[at]) | quint8(d[at + 1]) << 8) : 0;
}
// The low half comes first: halves 0x0005 and 0x0003 give 0x00030005.
quint32 U32(const QByteArray& d, qsizetype at) { return U16(d, at) | quint32(U16(d, at + 2)) << 16; }
// Rounds up to a multiple of four: 5 gives 8, and 8 stays 8.
qsizetype Align4(qsizetype at) { return (at + 3) & ~qsizetype(3); }

// A UTF-16 text that ends at a null (or at `end`); `at` moves past the null.
QString Utf16(const QByteArray& d, qsizetype& at, qsizetype end) {
  QString text;
  // The loop stops at a null or when fewer than two bytes remain before end; at then points just
  // past the text, so the caller continues there.
  while (at + 2 <= end) {
    const quint16 c = U16(d, at);
    at += 2;
    if (!c) break;
    text += QChar(c);
  }
  return text;
}

struct Resource {
  int type = 0;     // ordinal type; named types are not used here
  int name = 0;     // ordinal name; 0 for a named one
  QByteArray data;
};

// The entries of a 32-bit .res file: each a header (sizes, type, name,
// flags) and its data, aligned to four bytes; the first entry is empty.
std::optional<std::vector<Resource>> ReadRes(const QByteArray& file) {
  std::vector<Resource> resources;
  qsizetype at = 0;
  // Eight bytes are needed to read the data size and the header size of the next entry.
  while (at + 8 <= file.size()) {
    const quint32 dataSize = U32(file, at);
    const quint32 headerSize = U32(file, at + 4);
    // A header shorter than 32 bytes, or an entry running past the file's end, marks the whole
    // file as damaged.
    if (headerSize < 32 || at + headerSize + dataSize > quint64(file.size())) return std::nullopt;
    Resource r;
    qsizetype p = at + 8;
    const auto ordinal = [&](int& out) {
      // A field starting with 0xFFFF holds a number in the next two bytes; any other field is a
      // null-terminated UTF-16 name, which is skipped and leaves out at 0.
      if (U16(file, p) == 0xFFFF) {
        out = U16(file, p + 2);
        p += 4;
      } else {
        (void)Utf16(file, p, at + headerSize);
      }
    };
    ordinal(r.type);
    ordinal(r.name);
    r.data = file.mid(at + headerSize, dataSize);
    // Entries without data, such as the empty first one, are dropped.
    if (dataSize) resources.push_back(std::move(r));
    at = Align4(at + headerSize + dataSize);
  }
  return resources;
}

// One node of a version block: key, value, children.
struct Node {
  QString key;
  int type = 0;  // 1: text
  QByteArray value;
  QString text;
  std::vector<Node> children;
  // Returns the first child with the key, or nullptr when none matches.
  const Node* Child(const QString& k) const {
    for (const Node& c : children)
      if (c.key == k) return &c;
    return nullptr;
  }
};

Node ReadNode(const QByteArray& d, qsizetype at) {
  Node node;
  // Each node starts with its total length; clamping it to the data's size keeps a bad length from
  // reading past the end.
  const qsizetype end = std::min<qsizetype>(at + U16(d, at), d.size());
  const quint16 valueLength = U16(d, at + 2);
  node.type = U16(d, at + 4);
  qsizetype p = at + 6;
  node.key = Utf16(d, p, end);
  p = Align4(p);
  // For text nodes the value length counts UTF-16 characters, so the value spans twice as many
  // bytes; for other nodes it counts bytes.
  if (node.type == 1) {
    // The copy t lets the text reader stop at its null while p still advances by the declared
    // length.
    qsizetype t = p;
    node.text = Utf16(d, t, end);
    p += qsizetype(valueLength) * 2;
  } else {
    node.value = d.mid(p, valueLength);
    p += valueLength;
  }
  p = Align4(p);
  while (p + 6 <= end) {
    const quint16 length = U16(d, p);
    // A zero length would never advance p, so it ends the child list.
    if (!length) break;
    node.children.push_back(ReadNode(d, p));
    p = Align4(p + length);
  }
  return node;
}

class WindowsResources : public ::testing::Test {
 protected:
  // The file is read once and shared by all tests in the suite.
  static void SetUpTestSuite() {
    QFile file(QStringLiteral(QUILLON_COMPILED_RESOURCES));
    // QUILLON_COMPILED_RESOURCES is a path macro set at build time; a failed open stops the set-up
    // here.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "no compiled resources at " << QUILLON_COMPILED_RESOURCES;
    const auto read = ReadRes(file.readAll());
    ASSERT_TRUE(read) << "the compiled resources are damaged";
    resources = *read;
  }
  static std::vector<const Resource*> OfType(int type) {
    std::vector<const Resource*> found;
    for (const Resource& r : resources)
      if (r.type == type) found.push_back(&r);
    return found;
  }
  static inline std::vector<Resource> resources;
};

TEST_F(WindowsResources, VersionBlockNamesTheProgramAndItsVersion) {
  const auto versions = OfType(kVersion);
  ASSERT_EQ(versions.size(), 1u);
  const Node root = ReadNode(versions[0]->data, 0);
  EXPECT_EQ(root.key, "VS_VERSION_INFO");

  // The fixed part: signature, file version 3.5.0.0, an application.
  ASSERT_GE(root.value.size(), 52);
  EXPECT_EQ(U32(root.value, 0), 0xFEEF04BDu);
  EXPECT_EQ(U32(root.value, 8), 0x00030005u) << "file version, major and minor";
  EXPECT_EQ(U32(root.value, 12), 0x00000000u) << "file version, fix and build";
  EXPECT_EQ(U32(root.value, 16), 0x00030005u) << "product version, major and minor";
  EXPECT_EQ(U32(root.value, 28) & 0x1u, 0u) << "a debug build's flag";
  EXPECT_EQ(U32(root.value, 36), 1u) << "file type: application";

  const Node* strings = root.Child("StringFileInfo");
  ASSERT_NE(strings, nullptr);
  ASSERT_EQ(strings->children.size(), 1u);
  const Node& table = strings->children[0];
  std::map<QString, QString> values;
  // operator[] gives an empty string for a missing key, so an absent entry fails the equality
  // checks below instead of crashing.
  for (const Node& entry : table.children) values[entry.key] = entry.text;
  const std::pair<const char*, const char*> expected[] = {
      {"FileVersion", "3.5.0.0"},       {"ProductVersion", "3.5"}, {"ProductName", "Quillon"},
      {"InternalName", "Quillon"},      {"OriginalFilename", "Quillon.exe"},
      {"Release", "Final"},             {"LongVersion", "3.5"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(values[key].toStdString(), value) << key;
  // The package information begins with the short version.
  EXPECT_TRUE(values["PackageInfo"].startsWith("3.5")) << values["PackageInfo"].toStdString();
  for (const char* key : {"FileDescription", "CompanyName", "LegalCopyright"})
    EXPECT_FALSE(values[key].isEmpty()) << key;

  // The translation names the string table's language and code page, or
  // Windows shows none of the strings.
  const Node* variables = root.Child("VarFileInfo");
  ASSERT_NE(variables, nullptr);
  const Node* translation = variables->Child("Translation");
  ASSERT_NE(translation, nullptr);
  ASSERT_GE(translation->value.size(), 4);
  // The table key is the language and the code page, each as four lower-case hex digits; for
  // example, 0x0001 and 0x00ff give "000100ff".
  EXPECT_EQ(table.key.toLower(), QStringLiteral("%1%2")
                                     .arg(U16(translation->value, 0), 4, 16, QLatin1Char('0'))
                                     .arg(U16(translation->value, 2), 4, 16, QLatin1Char('0')));
}

// The version block and the manifest carry the project's version, the one
// the program's code is built with, whatever it is.
TEST_F(WindowsResources, VersionBlockAndManifestCarryTheProjectVersion) {
  const QString project = QStringLiteral(QUILLON_PROJECT_VERSION);
  const QStringList parts = project.split('.');
  ASSERT_EQ(parts.size(), 4) << "major.minor.fix.non-release: " << project.toStdString();
  const quint32 high = (parts[0].toUInt() << 16) | parts[1].toUInt();
  const quint32 low = (parts[2].toUInt() << 16) | parts[3].toUInt();
  const QString shortVersion = parts[0] + '.' + parts[1];

  const auto versions = OfType(kVersion);
  ASSERT_EQ(versions.size(), 1u);
  const Node root = ReadNode(versions[0]->data, 0);
  ASSERT_GE(root.value.size(), 52);
  EXPECT_EQ(U32(root.value, 8), high) << "file version";
  EXPECT_EQ(U32(root.value, 12), low) << "file version";
  EXPECT_EQ(U32(root.value, 16), high) << "product version";
  EXPECT_EQ(U32(root.value, 20), low) << "product version";
  const Node* strings = root.Child("StringFileInfo");
  ASSERT_TRUE(strings && !strings->children.empty());
  std::map<QString, QString> values;
  for (const Node& entry : strings->children[0].children) values[entry.key] = entry.text;
  EXPECT_EQ(values["FileVersion"], project);
  EXPECT_EQ(values["ProductVersion"], shortVersion);
  EXPECT_EQ(values["LongVersion"], shortVersion);
  // The trailing space ensures that the short version is a whole word, so "3.5" does not match
  // "3.50".
  EXPECT_TRUE(values["PackageInfo"].startsWith(shortVersion + " ")) << values["PackageInfo"].toStdString();

  const auto manifests = OfType(kManifest);
  ASSERT_EQ(manifests.size(), 1u);
  EXPECT_TRUE(manifests[0]->data.contains("name=\"Quillon.exe\" version=\"" + project.toUtf8() + "\""))
      << manifests[0]->data.left(300).toStdString();
}

TEST_F(WindowsResources, ManifestIsWholeAndAsksForWhatTheProgramNeeds) {
  const auto manifests = OfType(kManifest);
  ASSERT_EQ(manifests.size(), 1u);
  EXPECT_EQ(manifests[0]->name, 1) << "the manifest a process is created with";
  const QByteArray xml = manifests[0]->data;

  // A manifest Windows cannot read keeps the program from starting at all.
  QXmlStreamReader reader(xml);
  QStringList identities, levels, awareness, systems;
  while (!reader.atEnd()) {
    // Only start elements matter; their attributes are gathered per element name, and the lists
    // keep document order.
    reader.readNext();
    if (!reader.isStartElement()) continue;
    const auto a = reader.attributes();
    if (reader.name() == QLatin1String("assemblyIdentity"))
      identities << a.value("name").toString() + " " + a.value("version").toString();
    else if (reader.name() == QLatin1String("requestedExecutionLevel"))
      levels << a.value("level").toString() + " " + a.value("uiAccess").toString();
    else if (reader.name() == QLatin1String("supportedOS"))
      systems << a.value("Id").toString();
    else if (reader.name() == QLatin1String("dpiAwareness") || reader.name() == QLatin1String("dpiAware"))
      awareness << reader.readElementText();
  }
  // Malformed XML sets hasError, which stops the test before the lists are checked.
  ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  EXPECT_TRUE(identities.contains("Quillon.exe 3.5.0.0")) << identities.join(", ").toStdString();
  EXPECT_TRUE(identities.contains("Microsoft.Windows.Common-Controls 6.0.0.0")) << identities.join(", ").toStdString();
  EXPECT_EQ(levels, QStringList{"asInvoker false"});
  // The list comparison depends on order, so both values must appear in this order in the
  // document.
  EXPECT_EQ(awareness, QStringList({"True/pm", "permonitorv2,permonitor"}));
  // Windows 7, 8, 8.1 and 10.
  EXPECT_EQ(QSet<QString>(systems.begin(), systems.end()),
            QSet<QString>({"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                           "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}));
}

TEST_F(WindowsResources, IconGroupHoldsEverySizeInBothColourDepths) {
  const auto groups = OfType(kIconGroup);
  ASSERT_EQ(groups.size(), 1u);
  const QByteArray dir = groups[0]->data;
  // The directory header is six bytes: a reserved field, the type and the entry count.
  ASSERT_GE(dir.size(), 6);
  EXPECT_EQ(U16(dir, 2), 1) << "an icon, not a cursor";
  const int count = U16(dir, 4);
  QSet<int> images;
  for (const Resource* image : OfType(kIconImage)) images << image->name;
  // A multiset lets duplicate size and depth pairs count separately, so an extra copy fails the
  // comparison.
  std::multiset<std::pair<int, int>> found;  // size in pixels, bits per pixel
  for (int i = 0; i < count; ++i) {
    // Each directory entry is 14 bytes and follows the six-byte header.
    const qsizetype at = 6 + qsizetype(i) * 14;
    ASSERT_LE(at + 14, dir.size());
    // A width byte of 0 stands for 256 pixels.
    const int size = quint8(dir[at]) ? quint8(dir[at]) : 256;
    found.insert({size, U16(dir, at + 6)});
    // The entry's last two bytes give the number of its image, which must be the name of some
    // icon-image resource.
    EXPECT_TRUE(images.contains(U16(dir, at + 12))) << "image " << i << " is missing";
  }
  const std::multiset<std::pair<int, int>> expected = {{48, 8},  {32, 8},  {16, 8}, {256, 32},
                                                       {48, 32}, {32, 32}, {16, 32}};
  EXPECT_EQ(found, expected);
}

}  // namespace
