/*
 * Keeps the user's ignore list as a text file and turns it into entries for matching. Loading
 * first moves a file from the old location, then creates the file from the embedded default or
 * rewrites its known instruction lines in the requested language, and only then reads it.
 * Translation works on whole lines through the tables below, so the user's own lines pass through
 * it unchanged. The window-size helper at the end is independent of the list and converts between
 * a pair of numbers and its text.
 */
#include "engine/IgnoreListStore.h"

#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringDecoder>

#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/base/AtomicFile.h"
#include "core/base/DataFolder.h"
#include "core/base/TwError.h"

namespace tw {

namespace fs = std::filesystem;

// The row number is the group number and the column is the language index: English, Chinese,
// Korean, Portuguese, Russian. Lines are matched byte for byte, so rewording a text here leaves
// the old wording in existing files unrecognised unless it also becomes an alias. The aliases name
// rows by number, so a new row belongs at the end.
const std::array<IgnoreListStore::CommentGroup, 8> IgnoreListStore::DefaultCommentLineGroups = {{
    {"• PROTECT skills, monsters, world bosses, mtx effects and particles in this list.",
     "• 保护此列表中的技能、怪物、世界首领、mtx 特效和粒子。",
     "• 이 목록은 스킬, 몬스터, 월드 보스, MTX 효과와 파티클을 보호합니다.",
     "• PROTEJA habilidades, monstros, chefes mundiais, efeitos mtx e partículas nesta lista.",
     "• ЗАЩИТА умений, монстров, мировых боссов, mtx-эффектов и частиц из этого списка."},
    {"• ...by adding the metadata path from Bundles2.", "• ...方法是添加 Bundles2 中的 metadata 路径。",
     "• ...Bundles2의 metadata 경로를 추가하면 됩니다.", "• ...adicionando o caminho metadata do Bundles2.",
     "• ...добавьте путь metadata из Bundles2."},
    {"• to activate a line, just remove # from it.", "• 移除 # 以启用该行。",
     "• #을 제거하면 해당 줄이 활성화됩니다.", "• remova # para ativar a linha.",
     "• чтобы активировать строку, просто удалите из неё #."},
    {"• examples:", "• 示例:", "• 예시:", "• exemplos:", "• примеры:"},
    {"• keep rare monsters effects visible", "• 保持稀有怪物特效可见", "• 희귀 몬스터 효과 표시 유지",
     "• manter efeitos de monstros raros visíveis", "• оставить эффекты редких монстров видимыми"},
    {"• keep monsters skills visible", "• 保持怪物技能可见", "• 몬스터 스킬 표시 유지",
     "• manter habilidades dos monstros visíveis", "• оставить умения монстров видимыми"},
    {"• keep Simulacrum object panel original", "• 保持 Simulacrum 对象面板为原版",
     "• Simulacrum 오브젝트 패널 원본 유지", "• manter o painel do objeto Simulacrum original",
     "• оставить панель объекта Симулякра оригинальной"},
    {"• keep underwater sphere visible", "• 保持水下球体可见", "• 수중 구체 표시 유지",
     "• manter a esfera subaquática visível", "• оставить подводную сферу видимой"},
}};

// The number is the row in DefaultCommentLineGroups. "• example:" maps to row 3, for instance, so
// it is written back as "• examples:" in English.
const std::array<std::pair<std::string_view, int>, 5> IgnoreListStore::DefaultCommentAliases = {{
    {"• remova # para ativar a linha.", 2},
    {"• 移除 # 以啟用該行.", 2},
    {"• #을 제거하면 해당 줄이 활성화됩니다.", 2},
    {"• чтобы активировать строку, просто удалите из нее #.", 2},
    {"• example:", 3},
}};

// Compared as whole lines, which is why an entry stands here both bare and with "# " in front.
const std::array<std::string_view, 11> IgnoreListStore::RetiredDefaultLines = {
    "• keep Vaal side area object panel original",
    "• 保持瓦尔支线区域对象面板为原版",
    "• Vaal 부가 지역 오브젝트 패널 원본 유지",
    "• manter o painel do objeto da área lateral Vaal original",
    "• оставить панель объекта побочной области Ваал оригинальной",
    "metadata/statdescriptions/vaal_side_area_stat_descriptions.txt",
    "metadata/miscellaneousobjects/areatransition.ot",
    "metadata/miscellaneousobjects/areatransitionfireevents.ot",
    "# metadata/statdescriptions/vaal_side_area_stat_descriptions.txt",
    "# metadata/miscellaneousobjects/areatransition.ot",
    "# metadata/miscellaneousobjects/areatransitionfireevents.ot",
};

namespace {

constexpr const char* kBuiltInResource = ":/Tarnwick/Assets/IgnoreList/ignoreList.txt";

// The setter and the loader share this one static through the returned reference; an empty
// optional selects the built-in resource.
std::optional<std::string>& ResourceOverride() {
    static std::optional<std::string> path;
    return path;
}

// Keeps the column index inside a comment group: -1 becomes 0 and 7 becomes 4.
int ClampLanguage(int language) { return language < 0 ? 0 : language >= IgnoreListStore::kLanguages ? IgnoreListStore::kLanguages - 1 : language; }

// Bytes as text: a byte-order mark (UTF-8, UTF-16, UTF-32) picks the encoding, else UTF-8.
std::string DecodeText(const QByteArray& bytes) {
    const auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    QString text = decoder.decode(bytes);
    // A mark left in the text would stick to the first line and keep it from matching a known
    // instruction.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text.toStdString();
}

std::string ReadTextFile(const fs::path& path) {
    std::error_code ec;
    // With the error code overload a missing or inaccessible path gives false instead of a
    // filesystem exception, so it ends in the same I/O failure. The test also turns away
    // directories, which a stream can open on Linux.
    if (!fs::is_regular_file(path, ec))
        VuVereZaz::Throw(VuVereZaz::ErrorKind::IO, "The ignore list '" + path.string() + "' is not a readable file.");
    std::ifstream in(path, std::ios::binary);
    if (!in) VuVereZaz::Throw(VuVereZaz::ErrorKind::IO, "Could not read the ignore list '" + path.string() + "'.");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) VuVereZaz::Throw(VuVereZaz::ErrorKind::IO, "Could not read the ignore list '" + path.string() + "'.");
    return DecodeText(QByteArray(bytes.data(), qsizetype(bytes.size())));
}

void WriteTextFile(const fs::path& path, std::string_view text) {
    VuVereZaz::WriteFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// A path whose status cannot be determined counts as absent.
bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

}  // namespace

fs::path IgnoreListStore::DirectoryPath() { return VuVereZaz::DataFolderPath() / "IgnoreList"; }
fs::path IgnoreListStore::FilePath() { return DirectoryPath() / "ignoreList.txt"; }
fs::path IgnoreListStore::LegacyFilePath() { return VuVereZaz::DataFolderPath() / "ignoreList.txt"; }

void IgnoreListStore::SetDefaultResourceForTesting(std::optional<std::string> resourcePath) {
    ResourceOverride() = std::move(resourcePath);
}

void IgnoreListStore::MoveLegacyFile(const fs::path& legacy, const fs::path& target) {
    try {
        if (!Exists(legacy) || Exists(target)) return;
        // The error is left unread because a missing folder makes the link below fail, and then
        // the legacy file is not removed.
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        // A hard link fails when the target exists, so a file that appeared
        // meanwhile is never overwritten.
        if (::link(legacy.c_str(), target.c_str()) == 0) ::unlink(legacy.c_str());
    } catch (const std::exception&) {
        // The legacy file stays where it is.
    }
}

void IgnoreListStore::EnsureMigrated() {
    try {
        MoveLegacyFile(LegacyFilePath(), FilePath());
    } catch (const std::exception&) {
    }
}

std::string IgnoreListStore::LoadDefaultText() {
    QFile file(QString::fromStdString(ResourceOverride().value_or(kBuiltInResource)));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return DecodeText(file.readAll());
}

void IgnoreListStore::EnsureDefaultExists(int language) {
    // Migration has to come before the existence test. Otherwise a default file would be created
    // at the target, and an existing target stops the legacy file from ever being moved.
    EnsureMigrated();
    if (Exists(FilePath())) {
        EnsureSelectedLanguageInstructions(language);
        return;
    }
    std::error_code ec;
    fs::create_directories(DirectoryPath(), ec);
    if (ec) VuVereZaz::Throw(VuVereZaz::ErrorKind::IO, "Could not create '" + DirectoryPath().string() + "': " + ec.message());
    WriteTextFile(FilePath(), LocalizeDefaultText(LoadDefaultText(), language));
}

void IgnoreListStore::EnsureSelectedLanguageInstructions(int language) {
    try {
        if (!Exists(FilePath())) return;
        const std::string text = ReadTextFile(FilePath());
        const std::string localized = LocalizeDefaultText(text, language);
        // Only a real difference causes a write. Turning "\r\n" into "\n" is such a difference, so
        // a file with Windows line ends is rewritten once even when its language already fits.
        if (localized != text) WriteTextFile(FilePath(), localized);
    } catch (const std::exception&) {
        // The lines stay in their old language.
    }
}

// The line must be equal to a known text in full, without trimming; an indented instruction is
// treated as the user's own line. The result is a row of DefaultCommentLineGroups, whichever
// language matched.
std::optional<int> IgnoreListStore::TryFindDefaultCommentGroup(std::string_view line) {
    for (std::size_t group = 0; group < DefaultCommentLineGroups.size(); ++group) {
        for (auto text : DefaultCommentLineGroups[group])
            if (text == line) return int(group);
    }
    for (const auto& [text, group] : DefaultCommentAliases)
        if (text == line) return group;
    return std::nullopt;
}

std::string IgnoreListStore::LocalizeDefaultText(const std::string& text, int language) {
    if (text.empty()) return text;
    language = ClampLanguage(language);

    // Lines are compared whole, so a "\r" left before "\n" would make every known line miss. A
    // "\r" on its own stays in the text.
    std::string normalized;
    normalized.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        normalized += text[i];
    }

    std::string out;
    // Neighbouring lines of one group collapse into a single line: "• example:" followed by "•
    // examples:" leaves one instruction. Any other kept line, even an empty one, resets this, so a
    // later repeat is written again. A retired line leaves it untouched.
    int remembered = -1;  // the group of the line before, none
    // A separate flag is needed because out is still empty after an empty first line, and the "\n"
    // that follows it must not be lost.
    bool first = true;
    auto append = [&](std::string_view line) {
        if (!first) out += '\n';
        out += line;
        first = false;
    };
    std::string_view rest(normalized);
    for (;;) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        bool retired = false;
        for (auto r : RetiredDefaultLines) retired = retired || r == line;
        if (!retired) {
            if (const auto group = TryFindDefaultCommentGroup(line)) {
                if (*group != remembered) append(DefaultCommentLineGroups[*group][language]);
                remembered = *group;
            } else {
                append(line);
                remembered = -1;
            }
        }
        // The piece after the last "\n" is handled before leaving, even when empty, so a final
        // line break survives: "a\n" splits into "a" and "" and joins to "a\n" again.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return out;
}

// Loading can change the disk: it may move, create or translate the file before reading it.
std::string IgnoreListStore::LoadText(int language) {
    EnsureDefaultExists(language);
    return ReadTextFile(FilePath());
}

void IgnoreListStore::SaveText(const std::string& text) {
    std::error_code ec;
    fs::create_directories(DirectoryPath(), ec);
    WriteTextFile(FilePath(), text);
}

std::vector<std::string> IgnoreListStore::ActiveEntriesOf(std::string_view text) {
    std::vector<std::string> entries;
    const QString all = QString::fromUtf8(text.data(), qsizetype(text.size()));
    // Splitting at either character turns "\r\n" into two breaks with an empty piece between them,
    // which is skipped.
    for (const QString& piece : all.split(QRegularExpression("[\r\n]"), Qt::SkipEmptyParts)) {
        const QString line = piece.trimmed();
        if (line.isEmpty() || line.startsWith(QChar(0x2022)) || line.startsWith(QChar('#'))) continue;
        // The line "  Metadata\Effects " becomes "metadata/effects". Lower-casing happens on the
        // QString so that letters outside ASCII are covered too.
        entries.push_back(line.toLower().replace(QChar('\\'), QChar('/')).toStdString());
    }
    return entries;
}

std::vector<std::string> IgnoreListStore::LoadActiveEntries() { return ActiveEntriesOf(LoadText(0)); }

std::optional<std::pair<double, double>> IgnoreListWindowSize::Parse(std::string_view text, double minimumWidth,
                                                                     double minimumHeight) {
    std::vector<double> numbers;
    const QString all = QString::fromUtf8(text.data(), qsizetype(text.size()));
    for (const QString& piece : all.split(QChar(';'), Qt::SkipEmptyParts)) {
        const std::string trimmed = piece.trimmed().toStdString();
        if (trimmed.empty()) continue;
        double value = 0;
        // from_chars ignores the locale, so the decimal separator is always a point. The number
        // must fill the whole piece: "800px" stops at "p" and rejects the entire text.
        const auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
        if (ec != std::errc() || end != trimmed.data() + trimmed.size()) return std::nullopt;
        numbers.push_back(value);
    }
    // The negated comparisons also reject NaN, which a plain "less than" test would let through.
    if (numbers.size() != 2 || !(numbers[0] >= minimumWidth) || !(numbers[1] >= minimumHeight)) return std::nullopt;
    return std::pair{numbers[0], numbers[1]};
}

std::string IgnoreListWindowSize::Format(double width, double height) {
    auto shortest = [](double value) {
        char buffer[64];
        // Without a precision argument to_chars picks the shortest text that reads back to the
        // same double, which fits easily into 64 characters. 1280.5 and 720 give "1280.5;720".
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
        return std::string(buffer, ec == std::errc() ? end : buffer);
    };
    return shortest(width) + ";" + shortest(height);
}

}  // namespace tw
