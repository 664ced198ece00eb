// The frame set's own decoder against the toolkit's image readers, its
// failures, and the threads and memory behind it.

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QResource>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "platform/embedded_files.h"
#include "platform/frame_set.h"
#include "window/layout/window_description.h"
#include "window/runtime_error.h"

using namespace torvelin;

namespace {

// The embedded file of holder `index`, unpacked.
QByteArray embeddedFile(int index) {
  return QResource(embeddedPath(layout::kHolderPictures.at(static_cast<std::size_t>(index)))).uncompressedData();
}

PictureSource sourceOf(const std::string& name, const QByteArray& bytes, int width, int height) {
  return {name,
          bytesOf(bytes),
          width,
          height};
}

QSize holderSize(int index) {
  return index == 0 ? QSize(layout::pixels(layout::kWordMarkWidth), layout::pixels(layout::kWordMarkHeight))
                    : QSize(layout::pixels(layout::kFrameWidth), layout::pixels(layout::kFrameHeight));
}

// The message of the RuntimeError that joining raises; empty if none.
std::string joinFailure(FrameSetDecoding& decoding) {
  try {
    decoding.join();
  } catch (const RuntimeError& error) {
    if (error.kind() != RuntimeError::Kind::PlatformCallFailed) return "wrong kind: " + std::string(error.what());
    return error.what();
  }
  return {};
}

// First differing pixel of two images of one size, as text; empty if alike
// byte for byte, the unused fourth byte of each pixel included.
QString firstDifference(const QImage& actual, const QImage& expected) {
  if (actual.size() != expected.size()) return QStringLiteral("sizes differ");
  if (actual.format() != expected.format()) return QStringLiteral("formats differ");
  for (int y = 0; y < actual.height(); ++y) {
    const auto* a = reinterpret_cast<const quint32*>(actual.constScanLine(y));
    const auto* e = reinterpret_cast<const quint32*>(expected.constScanLine(y));
    for (int x = 0; x < actual.width(); ++x) {
      if (a[x] != e[x]) {
        return QStringLiteral("pixel (%1, %2) is %3, expected %4")
            .arg(x).arg(y).arg(a[x], 8, 16, QLatin1Char('0')).arg(e[x], 8, 16, QLatin1Char('0'));
      }
    }
  }
  return {};
}

}  // namespace

class FrameSetTest : public QObject {
  Q_OBJECT

 private:
  // The toolkit's own decoding of every embedded picture, as the program
  // showed it before it had a decoder of its own.
  std::vector<QImage> toolkitPictures;
  std::vector<QByteArray> files;  // the embedded files, in holder order

  // Sources for all holders, the way the program's start-up makes them.
  std::vector<PictureSource> holderSources() const {
    std::vector<PictureSource> sources;
    for (int i = 0; i < layout::kHolderCount; ++i) {
      const QSize size = holderSize(i);
      sources.push_back(sourceOf(std::string(layout::kHolderPictures.at(static_cast<std::size_t>(i))),
                                 files.at(static_cast<std::size_t>(i)), size.width(), size.height()));
    }
    return sources;
  }

 private slots:
  void initTestCase() {
    // Looks the pictures up, which also makes the embedded files known here.
    decodeHolderPictures();
    for (int i = 0; i < layout::kHolderCount; ++i) {
      files.push_back(embeddedFile(i));
      QImageReader reader(embeddedPath(layout::kHolderPictures.at(static_cast<std::size_t>(i))));
      QImage image = reader.read();
      QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
      toolkitPictures.push_back(image.convertToFormat(QImage::Format_RGB32));
    }
  }

  void everyPictureDecodesToTheToolkitsPixels_data() {
    QTest::addColumn<int>("workers");
    QTest::newRow("as the program starts") << -1;
    QTest::newRow("calling thread alone") << 0;
    QTest::newRow("one worker") << 1;
    QTest::newRow("more workers than pictures") << 30;
  }

  void everyPictureDecodesToTheToolkitsPixels() {
    QFETCH(int, workers);
    std::unique_ptr<FrameSetDecoding> decoding =
        workers < 0 ? std::make_unique<FrameSetDecoding>()
                    : std::make_unique<FrameSetDecoding>(holderSources(), static_cast<std::size_t>(workers));
    const std::vector<QImage> pictures = decoding->join();
    QCOMPARE(pictures.size(), toolkitPictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      QCOMPARE(pictures[i].size(), holderSize(static_cast<int>(i)));
      const QString difference = firstDifference(pictures[i], toolkitPictures[i]);
      QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("picture %1: %2").arg(i).arg(difference)));
    }
  }

  void aPictureThatCannotBeDecodedIsARuntimeErrorNamingIt_data() {
    QTest::addColumn<int>("holder");        // the embedded file the bytes come from
    QTest::addColumn<int>("keepBytes");     // of the file; -1 keeps them all
    QTest::addColumn<int>("patchAt");       // where `patch` overwrites the file
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<QSize>("size");        // of the holder
    QTest::addColumn<QString>("reason");

    const QSize frame = holderSize(1);
    const QSize mark = holderSize(0);
    const QByteArray none;
    QTest::newRow("JPEG cut short") << 1 << 100'000 << 0 << none << frame << "Premature end of JPEG file";
    QTest::newRow("JPEG cut in its headers") << 1 << 300 << 0 << none << frame << "Premature end of JPEG file";
    QTest::newRow("JPEG of another size") << 1 << -1 << 0 << none << QSize(1000, 549)
                                          << "it is 1000 x 550 pixels, its holder 1000 x 549";
    QTest::newRow("JPEG with an unknown marker") << 1 << -1 << 2 << QByteArray("\xff\x02") << frame
                                                 << "Unsupported marker type 0x02";
    QTest::newRow("neither JPEG nor BMP") << 1 << -1 << 0 << QByteArray("GIF89a") << frame
                                          << "it is neither a JPEG nor a BMP file";
    QTest::newRow("no bytes at all") << 1 << 0 << 0 << none << frame << "there are no bytes";
    QTest::newRow("BMP cut short in its pixels") << 0 << 5000 << 0 << none << mark << "the file is cut short";
    QTest::newRow("BMP cut short in its headers") << 0 << 40 << 0 << none << mark
                                                  << "the file is cut short in its headers";
    QTest::newRow("BMP of another size") << 0 << -1 << 0 << none << QSize(224, 63)
                                         << "it is 223 x 63 pixels, its holder 224 x 63";
    // Byte 28 holds the bits a pixel.
    QTest::newRow("BMP of 8 bits a pixel") << 0 << -1 << 28 << QByteArray("\x08") << mark
                                           << "only uncompressed BMP files with 4 bits a pixel";
    // Byte 30 holds the compression.
    QTest::newRow("BMP run-length coded") << 0 << -1 << 30 << QByteArray("\x02") << mark
                                          << "only uncompressed BMP files with 4 bits a pixel";
  }

  void aPictureThatCannotBeDecodedIsARuntimeErrorNamingIt() {
    QFETCH(int, holder);
    QFETCH(int, keepBytes);
    QFETCH(int, patchAt);
    QFETCH(QByteArray, patch);
    QFETCH(QSize, size);
    QFETCH(QString, reason);

    QByteArray bytes = files.at(static_cast<std::size_t>(holder));
    if (keepBytes >= 0) bytes.truncate(keepBytes);
    bytes.replace(patchAt, patch.size(), patch);
    // A good picture on either side: the bad one is found among others.
    const QByteArray good = files.at(2);
    std::vector<PictureSource> sources{sourceOf("good-before", good, 1000, 550),
                                       sourceOf("bad", bytes, size.width(), size.height()),
                                       sourceOf("good-after", good, 1000, 550)};
    FrameSetDecoding decoding(std::move(sources), 2);
    const std::string message = joinFailure(decoding);
    QVERIFY2(message.rfind("cannot decode bad: ", 0) == 0, message.c_str());
    QVERIFY2(message.find(reason.toStdString()) != std::string::npos, message.c_str());
  }

  void theFirstFailingPictureInHolderOrderIsTheOneNamed() {
    const QByteArray bad("not a picture");
    std::vector<PictureSource> sources;
    for (int i = 0; i < 6; ++i) {
      const bool fails = i == 3 || i == 5;
      sources.push_back(sourceOf("picture " + std::to_string(i), fails ? bad : files.at(1), 1000, 550));
    }
    FrameSetDecoding decoding(std::move(sources), 4);
    const std::string message = joinFailure(decoding);
    QVERIFY2(message.rfind("cannot decode picture 3: ", 0) == 0, message.c_str());
  }

  // What main() does when it ends before the window is built.
  void decodingLeftUnjoinedEndsItsWorkers() {
    for (int run = 0; run < 5; ++run) {
      FrameSetDecoding decoding(holderSources(), 4);
      QCOMPARE(decoding.workersStarted(), std::size_t{4});
    }
  }

  // Each picture holds a share of the memory they were decoded into.
  void aPictureOutlivesTheDecodingAndTheOtherPictures() {
    QImage kept;
    {
      std::vector<QImage> pictures = FrameSetDecoding(holderSources(), 2).join();
      kept = pictures.at(5);
    }
    QCOMPARE(firstDifference(kept, toolkitPictures.at(5)), QString());
  }
};

QTEST_GUILESS_MAIN(FrameSetTest)
#include "frame_set_test.moc"
