// Skill pictures from the compiled-in resources: how a path finds its
// resource, blanks, the missing-picture message and WebP.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>

#include "core/base/TwError.h"
#include "skills/EmbeddedAssets.h"
#include "skills/ui/EmbeddedImage.h"
#include "tests/support/app/ShellTestApp.h"

namespace {

using tw::EmbeddedAssets;
using tw::EmbeddedImage;
using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;

// Looks pictures up through the asset class and through a label's source, and compares the results
// with what Qt reads from the exact resource path. FileBytes supplies those expected bytes; an
// unopened file yields an empty array, so its caller checks for that first. The resource root is
// static state shared by the tests: those needing the small fixture tree swap it through
// ScopedRoot. Each test calls TestApp() before it touches resources or widgets.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The initializer reads the current root before the body sets the new one, so the destructor can
// put it back even when an ASSERT leaves the test early.
struct ScopedRoot {
    explicit ScopedRoot(const QString& root) : previous(EmbeddedAssets::ResourceRoot()) { EmbeddedAssets::SetResourceRoot(root); }
    ~ScopedRoot() { EmbeddedAssets::SetResourceRoot(previous); }
    QString previous;
};

TEST(EmbeddedImage, PathFormsFindTheSameResource) {
    tw::test::TestApp();
    const QByteArray absolution = FileBytes(QStringLiteral(":/Assets/PoE1/absolution.png"));
    const QByteArray phantasm = FileBytes(QStringLiteral(":/Assets/PoE1/SummonPhantasm.png"));
    // Two empty arrays compare equal, so without these guards a wrong resource path here could let
    // the table below pass for nothing.
    ASSERT_FALSE(absolution.isEmpty());
    ASSERT_FALSE(phantasm.isEmpty());
    const struct {
        const char* path;
        const QByteArray& expected;
    } cases[] = {
        {"/Assets/PoE1/absolution.png", absolution},
        {"Assets/PoE1/absolution.png", absolution},
        {"\\Assets\\PoE1\\absolution.png", absolution},
        {"//\\Assets/PoE1\\absolution.png", absolution},
        {"/assets/poe1/summonphantasm.png", phantasm},
        {"/Assets/PoE1/SummonPhantasm.png", phantasm},
    };
    // The forms differ in leading separators, slash direction and letter case:
    // "/assets/poe1/summonphantasm.png" must still reach SummonPhantasm.png.
    for (const auto& c : cases) EXPECT_EQ(EmbeddedAssets::OpenEmbeddedAsset(QString::fromLatin1(c.path)), c.expected) << c.path;
}

TEST(EmbeddedImage, NamesAreDottedAndSortedAndTheFirstMatchWins) {
    tw::test::TestApp();
    ScopedRoot root(QStringLiteral(":/skilltest"));
    EXPECT_EQ(EmbeddedAssets::Names(),
              (QStringList{"Tarnwick.Assets.Alt.absolution.png", "Tarnwick.Assets.PoE1.absolution.png",
                           "Tarnwick.Assets.PoE1.broken.png"}));
    // A bare file name matches both folders; the first name in order wins.
    EXPECT_EQ(EmbeddedAssets::LoadImage(QStringLiteral("absolution.png")).width(), 24);
    // The fixtures differ in width so that the size tells them apart: 24 is the Alt picture, which
    // sorts first, and 20 the PoE1 one, picked by its folder.
    EXPECT_EQ(EmbeddedAssets::LoadImage(QStringLiteral("/Assets/PoE1/absolution.png")).width(), 20);
}

TEST(EmbeddedImage, FailuresNameThePathAsPassed) {
    tw::test::TestApp();
    const struct {
        const char* path;
        ErrorKind kind;
        const char* message;
    } cases[] = {
        {"/Assets/PoE1/nosuchskill.png", ErrorKind::FileNotFound, "Embedded image resource was not found: /Assets/PoE1/nosuchskill.png"},
        {"\\Assets\\Nope\\x.png", ErrorKind::FileNotFound, "Embedded image resource was not found: \\Assets\\Nope\\x.png"},
        // "solution.png" is no whole name: the match starts after a point.
        {"solution.png", ErrorKind::FileNotFound, "Embedded image resource was not found: solution.png"},
    };
    for (const auto& c : cases) {
        try {
            EmbeddedAssets::OpenEmbeddedAsset(QString::fromLatin1(c.path));
            // Reached only when nothing was thrown; a plain return would otherwise pass unnoticed.
            ADD_FAILURE() << c.path;
        } catch (const TwError& error) {
            EXPECT_EQ(error.Kind(), c.kind) << c.path;
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    // The root changes only now, as the cases above run against the normal one. The file
    // broken.png is found but does not decode, hence InvalidData rather than FileNotFound.
    ScopedRoot root(QStringLiteral(":/skilltest"));
    try {
        EmbeddedAssets::LoadImage(QStringLiteral("/Assets/PoE1/broken.png"));
        ADD_FAILURE() << "a text file decoded";
    } catch (const TwError& error) {
        EXPECT_EQ(error.Kind(), ErrorKind::InvalidData);
    }
}

TEST(EmbeddedImage, SourceLoadsClearsAndDecodesWebP) {
    tw::test::TestApp();
    QLabel image;
    image.setFixedWidth(30);
    EmbeddedImage::SetSource(&image, QStringLiteral("/Assets/PoE2/archonofchayula.webp"));
    EXPECT_EQ(EmbeddedImage::GetSource(&image), QStringLiteral("/Assets/PoE2/archonofchayula.webp"));
    ASSERT_FALSE(image.pixmap().isNull());
    EXPECT_EQ(image.pixmap().width(), 30);
    for (const char* blank : {"", "   ", "\t"}) {
        // A picture is loaded again in each round, so the null pixmap afterwards proves clearing
        // and is not left over from the previous blank.
        EmbeddedImage::SetSource(&image, QStringLiteral("/Assets/PoE1/absolution.png"));
        ASSERT_FALSE(image.pixmap().isNull());
        EXPECT_NO_THROW(EmbeddedImage::SetSource(&image, QString::fromLatin1(blank)));
        EXPECT_TRUE(image.pixmap().isNull()) << '"' << blank << '"';
    }
    EXPECT_THROW(EmbeddedImage::SetSource(&image, QStringLiteral("/Assets/PoE1/missing.png")), TwError);
}

}  // namespace
