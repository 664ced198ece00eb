// The program's own icon reader against the toolkit's, on the embedded icon,
// and what it makes of broken icon files.

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QResource>
#include <QTest>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/embedded_files.h"
#include "platform/program_icon.h"
#include "window/layout/window_description.h"

using namespace torvelin;

namespace {

// The test reads the same embedded icon bytes that the program uses, straight from the resource.
QByteArray embeddedIcon() { return QResource(embeddedPath(layout::kIcon)).uncompressedData(); }

std::vector<QImage> decode(const QByteArray& bytes, std::string& error) {
  return decodeIconFile(bytesOf(bytes), error);
}

// Writes `size` bytes with the least significant byte first, as the icon file's fields are stored.
void putLittleEndian(QByteArray& bytes, qsizetype at, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xffu);
}

// First differing pixel, as text; empty if alike. Where the expected pixel is
// fully transparent only the alpha counts: its colour shows nowhere.
QString firstDifference(const QImage& actual, const QImage& expected) {
  if (actual.size() != expected.size()) return QStringLiteral("sizes differ");
  if (actual.format() != expected.format()) return QStringLiteral("formats differ");
  for (int y = 0; y < actual.height(); ++y) {
    for (int x = 0; x < actual.width(); ++x) {
      const QRgb a = actual.pixel(x, y);
      const QRgb e = expected.pixel(x, y);
      // When the expected pixel is fully transparent, only the alpha is compared, because the
      // toolkit and the decoder may leave different colours under it.
      if (qAlpha(e) == 0 ? qAlpha(a) != 0 : a != e) {
        return QStringLiteral("pixel (%1, %2) is %3, expected %4")
            .arg(x).arg(y).arg(a, 8, 16, QLatin1Char('0')).arg(e, 8, 16, QLatin1Char('0'));
      }
    }
  }
  return {};
}

// Byte offsets in the embedded icon file.
constexpr qsizetype kCount = 4;                       // number of images, 2 bytes
constexpr qsizetype kFirstEntry = 6;                  // first directory entry
constexpr qsizetype kEntryBytes = 16;                 // bytes per directory entry
// For the first image, this puts the image's byte size at byte 14 and its offset at byte 18.
constexpr qsizetype kEntrySize = kFirstEntry + 8;     // first image's size in bytes, 4 bytes
constexpr qsizetype kEntryOffset = kFirstEntry + 12;  // first image's offset, 4 bytes
// Where image `index` starts, as the file's directory says.
qsizetype imageAt(const QByteArray& icon, int index) {
  qsizetype at = 0;
  for (int i = 3; i >= 0; --i) {
    // Assembles the 4-byte little-endian offset, starting from the most significant byte (i = 3)
    // and shifting each earlier byte up by 8 bits.
    at = at << 8 | static_cast<unsigned char>(icon[kEntryOffset + index * kEntryBytes + i]);
  }
  return at;
}

// In an image's information header.
constexpr qsizetype kBitsPerPixel = 14;  // 2 bytes
// Setting this field shrinks the palette the image declares, while its pixel indices stay the
// same.
constexpr qsizetype kColoursUsed = 32;   // 4 bytes

}  // namespace

class ProgramIconTest : public QObject {
  Q_OBJECT

 private slots:
  void everyImageDecodesToTheToolkitsPixels_data() {
    QTest::addColumn<int>("index");
    QTest::newRow("32 x 32, black and white") << 0;
    QTest::newRow("32 x 32, 16 colours") << 1;
    QTest::newRow("16 x 16, 16 colours") << 2;
  }

  void everyImageDecodesToTheToolkitsPixels() {
    QFETCH(int, index);
    const QByteArray bytes = embeddedIcon();
    std::string error;
    const std::vector<QImage> images = decode(bytes, error);
    QVERIFY2(error.empty(), error.c_str());

    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "ico");
    // The decoder must find exactly as many images as the toolkit's reader does.
    QCOMPARE(static_cast<int>(images.size()), reader.imageCount());
    QVERIFY(reader.jumpToImage(index));
    const QImage expected = reader.read().convertToFormat(QImage::Format_ARGB32);
    QVERIFY2(!expected.isNull(), qPrintable(reader.errorString()));
    const QImage& actual = images.at(static_cast<std::size_t>(index));
    // The decoder always produces ARGB32, so it can be compared with the toolkit's image converted
    // to that format.
    QCOMPARE(actual.format(), QImage::Format_ARGB32);
    QCOMPARE(actual.size(), expected.size());
    const QString difference = firstDifference(actual, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
  }

  // The window gets both sizes, and of the two 32-pixel images the colour one.
  void theProgramIconHoldsBothSizesInColour() {
    const QIcon icon = programIcon();
    const QList<QSize> sizes = icon.availableSizes();
    QVERIFY(sizes.contains(QSize(16, 16)));
    QVERIFY(sizes.contains(QSize(32, 32)));
    std::string error;
    const std::vector<QImage> images = decode(embeddedIcon(), error);
    // Of the three images, index 0 is the black-and-white one; only the colour images 1 and 2 are
    // checked against what the icon shows.
    QCOMPARE(images.size(), std::size_t{3});
    for (const std::size_t index : {std::size_t{1}, std::size_t{2}}) {
      const QImage& image = images[index];
      const QImage shown = icon.pixmap(image.size()).toImage().convertToFormat(QImage::Format_ARGB32);
      const QString difference = firstDifference(shown, image);
      QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
  }

  void aBrokenIconFileGivesNoImagesAndSaysWhy_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    const QByteArray icon = embeddedIcon();
    const auto changed = [&icon](qsizetype at, std::uint32_t value, int size) {
      QByteArray bytes = icon;
      putLittleEndian(bytes, at, value, size);
      return bytes;
    };
    // The first image's offset, read from the unmodified file, so the rows below can patch fields
    // inside its header.
    const qsizetype firstImage = imageAt(icon, 0);

    QTest::newRow("no bytes") << QByteArray() << "it is not an icon file";
    // Sets the 2-byte type field at byte 2 to 2, which marks a cursor file rather than an icon.
    QTest::newRow("a cursor file") << changed(2, 2, 2) << "it is not an icon file";
    QTest::newRow("no image") << changed(kCount, 0, 2) << "it holds no image";
    // Keeps 26 bytes: the 6-byte header, the whole first entry (up to byte 22) and 4 bytes of the
    // second, so the list of images ends mid-entry.
    QTest::newRow("cut short in the list of images") << icon.left(kFirstEntry + 20)
                                                     << "it is cut short in its list of images";
    // An offset equal to the file's length points just past its last byte.
    QTest::newRow("an image beyond the end") << changed(kEntryOffset, static_cast<std::uint32_t>(icon.size()), 4)
                                             << "image 1: it lies beyond the end of the file";
    // Claims 65536 bytes for the first image, more than the whole file holds.
    QTest::newRow("an image longer than the file") << changed(kEntrySize, 0x10000, 4)
                                                   << "image 1: it lies beyond the end of the file";
    // Dropping the final byte cuts short only the last image.
    QTest::newRow("the last image cut short") << icon.left(icon.size() - 1)
                                              << "image 3: it lies beyond the end of the file";
    // Declares 176 bytes for the first image: a 40-byte header, two 4-byte palette colours and 128
    // bytes, 4 bytes for each of 32 rows, which leaves no room for the rest of its pixel data.
    QTest::newRow("an image too small for its pixels") << changed(kEntrySize, 40 + 8 + 128, 4)
                                                       << "image 1: it is cut short";
    QTest::newRow("24 bits a pixel") << changed(firstImage + kBitsPerPixel, 24, 2)
                                     << "image 1: only uncompressed palette images with 1, 4 or 8 bits a pixel "
                                        "are supported";
    // Declares 4 colours for the 16-colour image, so a pixel index of 4 or more points past the
    // palette.
    QTest::newRow("a colour beyond the palette") << changed(imageAt(icon, 1) + kColoursUsed, 4, 4)
                                                 << "image 2: a pixel names colour";
  }

  void aBrokenIconFileGivesNoImagesAndSaysWhy() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    std::string why;
    const std::vector<QImage> images = decode(bytes, why);
    QVERIFY(images.empty());
    // Only the start of the message is checked, so any detail the decoder adds after it, such as
    // the colour number, is allowed.
    QVERIFY2(QString::fromStdString(why).startsWith(error), why.c_str());
  }
};

QTEST_MAIN(ProgramIconTest)
#include "program_icon_test.moc"
