/*
 * Checks that pictures load from the resource folder: each shipped icon gives one representation
 * per scale, and a project picture is retried while its file is missing, then kept once built.
 */
#include "gui_support.h"

#include <QDir>
#include <QFile>
#include <QImage>

namespace {

class PicturesTest : public CleanStateTest {
 protected:
  // A fresh empty folder per test, used as the resource folder so no picture file exists at first.
  QTemporaryDir folder;
};

TEST_F(PicturesTest, ShippedPicturesHaveOneRepresentationPerScale) {
  desktop::Picture::SetResourceFolder(QStringLiteral(QUILLON_SOURCE_DIR "/resources"));
  for (const char* base : {"qlon152", "qlon064"}) {
    const QString b = QString::fromLatin1(base);
    auto picture = desktop::Picture::_OpenFilesFromApp({b + ".png", b + "@2x.png", b + "@3x.png"});
    ASSERT_NE(picture, nullptr) << base;
    EXPECT_EQ(picture->RepresentationCount(), 3);
    for (int scale = 1; scale <= 3; ++scale) {
      const QPixmap pixmap = picture->Pixmap(scale);
      EXPECT_EQ(pixmap.devicePixelRatio(), scale);
      // Each scale's pixmap, divided by its device pixel ratio, must match the scale-1 pixmap's
      // size.
      EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), picture->Pixmap(1).size()) << base << " @" << scale;
    }
  }
}

TEST_F(PicturesTest, AProjectPictureIsBuiltOnceAndRetriedWhileItsFilesAreMissing) {
  desktop::Picture::SetResourceFolder(folder.path());
  EXPECT_EQ(qlon064(), nullptr) << "no files, no picture";
  EXPECT_EQ(qlon064(), nullptr);

  QImage image(64, 64, QImage::Format_ARGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(folder.filePath("qlon064.png")));
  auto built = qlon064();
  ASSERT_NE(built, nullptr) << "tried again once the file is there";
  EXPECT_EQ(built->RepresentationCount(), 1);
  // With the file gone, the same pointer shows the first built picture is reused rather than
  // reloaded.
  QFile::remove(folder.filePath("qlon064.png"));
  EXPECT_EQ(qlon064(), built) << "kept once built";
}

}  // namespace
