// Names of the generator's marker objects, derived from beast and tier ids.
#include <QByteArray>

#include "beasts/BeastsLocalGenerator.h"
#include "common/strings/OrdinalIgnoreCase.h"
#include "core/base/Digest.h"

namespace tw {
namespace {

// Longest cleaned id that BuildMarkerId uses as it is: 32 characters still pass, 33 are replaced
// by a digest.
constexpr qsizetype kLongestPlainMarkerId = 32;
const QString kMarkerPrefix = u"tw_beast_marker_"_qs;
const QString kMarkerFolder = u"metadata/miscellaneousobjects/"_qs;

QString MarkerName(const QString& markerId) { return kMarkerPrefix + markerId; }

}  // namespace

// Letters are lowered, each run of characters outside a-z and 0-9 becomes one "_", and "_" is cut
// from both ends: "Big  Cat!" becomes "big__cat_" only if runs were kept, so here it gives
// "big_cat". FilledPattern in the script blocks relies on this alphabet.
QString BeastsLocalGenerator::BuildMarkerId(const QString& beastId) {
    const QString lower = beastId.toLower();
    QString plain;
    plain.reserve(lower.size());
    for (const QChar c : lower) {
        const bool kept = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        if (kept) plain += c;
        else if (!plain.endsWith(u'_')) plain += u'_';
    }
    qsizetype begin = 0;
    qsizetype end = plain.size();
    while (begin < end && plain[begin] == u'_') ++begin;
    while (end > begin && plain[end - 1] == u'_') --end;
    plain = plain.mid(begin, end - begin);

    // The prefix is tested on the raw id, because cleaning has already turned its "-" into "_".
    const bool custom = EqualsOrdinalIgnoreCase(QStringView(beastId).left(7), u"custom-");
    if (!custom && plain.size() <= kLongestPlainMarkerId) return plain;
    // The digest covers the lowered id, not the cleaned one, so long ids that differ only in
    // punctuation stay apart.
    const QByteArray utf8 = lower.toUtf8();
    const auto digest = VuVereZaz::Sha256(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(utf8.constData()), std::size_t(utf8.size())));
    // Six bytes give 12 hex digits, so the result has 19 characters.
    return u"custom_"_qs + QString::fromStdString(VuVereZaz::ToHex(std::span(digest).first(6)));
}

QString BeastsLocalGenerator::BuildTierId(BeastTier tier) { return BeastTierName(tier).toLower(); }

QString BeastsLocalGenerator::BuildBeastMarkerPath(const QString& beastId) {
    return BuildBeastMarkerObjectPath(beastId) + u".ot"_qs;
}

QString BeastsLocalGenerator::BuildTierMarkerPath(BeastTier tier) {
    return kMarkerFolder + MarkerName(BuildTierId(tier)) + u".ot"_qs;
}

// The marker script spawns the object by this path, without the ".ot" that the file path adds.
QString BeastsLocalGenerator::BuildBeastMarkerObjectPath(const QString& beastId) {
    return kMarkerFolder + MarkerName(BuildMarkerId(beastId));
}

QString BeastsLocalGenerator::BuildBeastMarkerVariable(const QString& beastId) {
    return MarkerName(BuildMarkerId(beastId));
}

QString BeastsLocalGenerator::BuildBeastMarkerFollowState(const QString& beastId) {
    return MarkerName(BuildMarkerId(beastId)) + u"_follow"_qs;
}

}  // namespace tw
