/*
 * Supplies the start window's texts, picks the message for a network error and writes the start
 * log. A log message goes through the sanitizer, which replaces links, then known hosts, then
 * local folders, and shortens last; each step searches the text left by the one before, so their
 * order matters. The overloads without settings take them from the shared service client, which
 * may load the settings file during that call.
 */
#include "service/StartWindowStatics.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <regex>

#include "common/log/MainLog.h"
#include "core/base/AsciiCase.h"
#include "core/base/DataFolder.h"
#include "service/StartWindowClient.h"
#include "service/Uri.h"

namespace tw {
namespace {

constexpr std::size_t kMaxMessageChars = 2000;
// Winsock's WSAEACCES, compared beside the POSIX codes in IsSocketAccessDenied.
constexpr int kWindowsAccessDenied = 10013;

std::mutex startLogLock;

// One language's texts as pointers to string literals. Blocked1 to Blocked3 are paragraphs that
// ForLanguage joins into the single NetworkBlocked text.
struct Texts {
    const char* Title;
    const char* LoadingText;
    const char* ChangeLanguage;
    const char* Close;
    const char* ErrorTitle;
    const char* CannotConnectToServer;
    const char* Blocked1;
    const char* Blocked2;
    const char* Blocked3;
    const char* UnexpectedError;
};

// The row number is the language step, so rows must keep their order: English at 0, which also
// serves unknown steps, then Chinese, Korean, Portuguese and Russian. A new row is reachable only
// if the range check in ForLanguage grows with it.
const Texts kTexts[] = {
    {"Tarnwick is starting", "Loading", "change language", "Close", "Error",
     "Cannot connect to server, please check your internet connection and try again!",
     "Tarnwick cannot connect to the server because something on this PC is blocking it.",
     "Please allow Tarnwick in Windows Firewall and antivirus/security apps, then restart the PC and try again.",
     "If it still does not work, please contact support and send the file \"twstart.log\" from the Tarnwick1 data "
     "folder.",
     "Something went wrong, please restart Tarnwick and try again!"},
    {"Tarnwick 正在启动", "加载中", "更改语言", "关闭", "错误", "无法连接到服务器，请检查您的互联网连接并重试！",
     "Tarnwick 无法连接到服务器，因为这台电脑上的某个程序正在阻止它。",
     "请在 Windows 防火墙和杀毒/安全软件中允许 Tarnwick，然后重启电脑再试。",
     "如果仍然无法使用，请联系客服，并发送 Tarnwick1 数据文件夹中的 \"twstart.log\" 文件。",
     "出现问题，请重启 Tarnwick 后重试！"},
    {"Tarnwick 시작 중", "로딩 중", "언어 변경", "닫기", "오류",
     "서버에 연결할 수 없습니다. 인터넷 연결을 확인한 후 다시 시도해 주세요!",
     "Tarnwick가 서버에 연결할 수 없습니다. 이 PC의 어떤 프로그램이 Tarnwick를 막고 있습니다.",
     "Windows 방화벽과 백신/보안 프로그램에서 Tarnwick를 허용한 다음 PC를 다시 시작해 주세요.",
     "그래도 안 되면 지원팀에 문의하고 Tarnwick1 데이터 폴더의 \"twstart.log\" 파일을 보내 주세요.",
     "문제가 발생했습니다. Tarnwick를 다시 시작한 후 다시 시도해 주세요!"},
    {"Tarnwick esta iniciando", "Carregando", "Alterar idioma", "Fechar", "Erro",
     "Nao foi possivel conectar ao servidor. Verifique sua conexao com a internet e tente novamente!",
     "O Tarnwick nao consegue conectar ao servidor porque algo neste PC esta bloqueando o app.",
     "Permita o Tarnwick no Firewall do Windows e no antivirus/app de seguranca, reinicie o PC e tente novamente.",
     "Se ainda nao funcionar, entre em contato com o suporte e envie o arquivo \"twstart.log\" da pasta de dados "
     "Tarnwick1.",
     "Algo deu errado. Reinicie o Tarnwick e tente novamente!"},
    {"Tarnwick запускается", "Загрузка", "Сменить язык", "Закрыть", "Ошибка",
     "Не удается подключиться к серверу. Проверьте подключение к интернету и попробуйте снова!",
     "Tarnwick не может подключиться к серверу, потому что что-то на этом ПК блокирует программу.",
     "Разрешите Tarnwick в брандмауэре Windows и антивирусе/программе безопасности, затем перезагрузите ПК и "
     "попробуйте снова.",
     "Если это не помогло, обратитесь в поддержку и отправьте файл \"twstart.log\" из папки данных Tarnwick1.",
     "Что-то пошло не так. Перезапустите Tarnwick и попробуйте снова!"},
};

// Gives an empty string for a base that is unset or does not parse, so callers must handle empty
// hosts. Uri has already lowercased the host.
std::string HostOf(const std::string& base) {
    const auto uri = Uri::TryParseAbsolute(base);
    return uri ? uri->Host() : std::string();
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = VuVereZaz::AsciiLower(c);
    return out;
}

// Every occurrence of `what`, compared without regard to (ASCII) case.
void ReplaceIgnoringCase(std::string& text, std::string_view what, std::string_view with) {
    // An empty search text would match at every position, and unset bases do arrive here as empty
    // hosts.
    if (what.empty()) return;
    const std::string lowerWhat = Lower(what);
    std::string lowerText = Lower(text);
    std::size_t at = 0;
    while ((at = lowerText.find(lowerWhat, at)) != std::string::npos) {
        text.replace(at, what.size(), with);
        // Both strings get the same edit, so an offset found in the lowercase copy stays valid in
        // the original. This relies on ASCII lowercasing keeping the length.
        lowerText.replace(at, what.size(), Lower(with));
        // Continues behind the inserted text. A host without a label is replaced by itself, and
        // searching from the same place again would never end.
        at += with.size();
    }
}

// A settings file that cannot be loaded must not stop logging or route naming, so the built-in
// defaults step in. Their base lists are empty, which means no host is matched to a label then.
ServiceSettings CurrentSettings() {
    try {
        return StartWindowClient::Client()->Settings();
    } catch (...) {
        return ServiceSettings{};
    }
}

// The first `limit` characters (code points) of UTF-8 text, or all of it.
std::size_t CutAt(std::string_view text, std::size_t limit) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the cut
        // never falls inside one. With limit 1, a two-byte character followed by "a" is cut at
        // offset 2.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == limit) return i;
            ++chars;
        }
    }
    return text.size();
}

}  // namespace

std::string StartTranslations::ToString() const {
    return "StartTranslations { Title = " + Title + ", LoadingText = " + LoadingText + ", ChangeLanguage = " +
           ChangeLanguage + ", Close = " + Close + ", ErrorTitle = " + ErrorTitle + ", CannotConnectToServer = " +
           CannotConnectToServer + ", NetworkBlocked = " + NetworkBlocked + ", UnexpectedError = " + UnexpectedError +
           " }";
}

StartTranslations StartTranslations::ForLanguage(int languageStep) {
    // A step outside 1 to 4, such as -1 or 7, selects row 0.
    const Texts& t = kTexts[(languageStep >= 1 && languageStep <= 4) ? languageStep : 0];
    return StartTranslations{t.Title,
                             t.LoadingText,
                             t.ChangeLanguage,
                             t.Close,
                             t.ErrorTitle,
                             t.CannotConnectToServer,
                             std::string(t.Blocked1) + "\n\n" + t.Blocked2 + "\n\n" + t.Blocked3,
                             t.UnexpectedError};
}

std::filesystem::path StartWindowStatics::StartLogPath() { return VuVereZaz::DataFolderPath() / StartLogFileName; }

bool StartWindowStatics::IsSocketAccessDenied(const VuVereZaz::TwError& failure) {
    // Starts at the outermost error and follows the inner ones, so a refused socket is found even
    // when later layers wrapped it. Codes of other error kinds are not compared.
    for (const VuVereZaz::TwError* e = &failure; e != nullptr; e = e->Inner()) {
        if (e->Kind() != VuVereZaz::ErrorKind::Socket) continue;
        const int code = e->NativeErrorCode();
        if (code == EACCES || code == EPERM || code == kWindowsAccessDenied) return true;
    }
    return false;
}

std::string StartWindowStatics::FormatPublicHttpError(const VuVereZaz::TwError& failure, int languageStep) {
    const auto texts = StartTranslations::ForLanguage(languageStep);
    return IsSocketAccessDenied(failure) ? texts.NetworkBlocked : texts.CannotConnectToServer;
}

void StartWindowStatics::AppendStartLog(std::string_view message) noexcept {
    try {
        const auto folder = VuVereZaz::EnsureDataFolder();
        // The line is finished before the lock is taken, because sanitizing may take the client's
        // own lock and read the settings file. The log lock then covers just the opening and the
        // write, which keeps lines from different threads apart.
        const std::string line = MainWindowLog::FormatTwCoreLogTimestamp(std::chrono::system_clock::now()) + " | " +
                                 MainWindowLog::LogText(SanitizeStartLogMessage(message)) + "\n";
        std::lock_guard lock(startLogLock);
        std::ofstream out(folder / StartLogFileName, std::ios::binary | std::ios::app);
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
    } catch (...) {
        // The start log never disturbs the start.
    }
}

std::string StartWindowStatics::SanitizeStartLogMessage(std::string_view message) {
    return SanitizeStartLogMessage(message, CurrentSettings());
}

std::string StartWindowStatics::SanitizeStartLogMessage(std::string_view message, const ServiceSettings& settings) {
    // Compiled once and reused. A link ends at white space or at "|", the separator of the log's
    // own columns.
    static const std::regex link(R"(https?://[^\s|]+)");
    std::string text;
    {
        const std::string input(message);
        std::size_t last = 0;
        for (auto it = std::sregex_iterator(input.begin(), input.end(), link); it != std::sregex_iterator(); ++it) {
            const auto& match = *it;
            text.append(input, last, static_cast<std::size_t>(match.position()) - last);
            const auto uri = Uri::TryParseAbsolute(match.str());
            // Of a link only the route name survives, or the bare host when no label matches; user
            // info, port, path and query are dropped. A link that does not parse becomes a plain
            // "[url]".
            text += uri && !uri->Host().empty() ? "[url:" + GetRouteDisplayName(uri->Host(), settings) + "]"
                                                : std::string("[url]");
            last = static_cast<std::size_t>(match.position() + match.length());
        }
        text.append(input, last, std::string::npos);
    }
    // Hosts can also appear outside links, for example in an error text, so each configured host
    // is searched for in the whole message.
    std::vector<std::string> hosts;
    for (const auto* base : {&settings.PrimaryApiBaseUrl, &settings.FallbackApiBaseUrl, &settings.SecondEditionApiBaseUrl}) {
        hosts.push_back(HostOf(*base));
    }
    for (const auto& base : settings.AdditionalApiBaseUrls) hosts.push_back(HostOf(base));
    for (const auto& base : settings.FastClientDownloadBaseUrls) hosts.push_back(HostOf(base));
    for (const auto& base : settings.SecondEditionDownloadBaseUrls) hosts.push_back(HostOf(base));
    for (const auto& host : hosts) ReplaceIgnoringCase(text, host, GetRouteDisplayName(host, settings));
    try {
        // Runs before the home folder is replaced: if the data folder lies under it, the changed
        // prefix would keep the longer path from matching. When the data folder cannot be
        // determined, this step is skipped.
        ReplaceIgnoringCase(text, VuVereZaz::DataFolderPath().string(), "%APPDATA%\\Tarnwick1");
    } catch (...) {
    }
    // A home of "/" would turn each slash of the message into the placeholder.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0' && std::string_view(home) != "/") {
        ReplaceIgnoringCase(text, home, "%USERPROFILE%");
    }
    // Shortening comes last, since an earlier cut could leave part of a host or path that no
    // longer matches. The three dots are added on top of the 2000 characters.
    if (const auto cut = CutAt(text, kMaxMessageChars); cut < text.size()) text = text.substr(0, cut) + "...";
    return text;
}

std::string StartWindowStatics::GetRouteDisplayName(std::string_view host) {
    return GetRouteDisplayName(host, CurrentSettings());
}

std::string StartWindowStatics::GetRouteDisplayName(std::string_view host, const ServiceSettings& settings) {
    const std::string lower = Lower(host);
    // Without this return, an empty host would equal the empty result of a mirror entry that does
    // not parse and would receive that mirror's label.
    if (lower.empty()) return std::string(host);
    std::vector<std::string> apiHosts{HostOf(settings.PrimaryApiBaseUrl), HostOf(settings.FallbackApiBaseUrl),
                                      HostOf(settings.SecondEditionApiBaseUrl)};
    for (const auto& base : settings.AdditionalApiBaseUrls) apiHosts.push_back(HostOf(base));
    // Service hosts are checked before mirrors, so a host listed as both gets the service label.
    for (const auto& api : apiHosts) {
        if (!api.empty() && api == lower) return settings.ApiRouteLabel;
    }
    // A mirror's position in its own list selects the label, and both lists share the labels. With
    // the defaults, the second entry of either list gives "Silicon Valley", while a sixth entry
    // has no label and falls through to the host itself.
    for (const auto* mirrors : {&settings.FastClientDownloadBaseUrls, &settings.SecondEditionDownloadBaseUrls}) {
        for (std::size_t i = 0; i < mirrors->size(); ++i) {
            if (HostOf((*mirrors)[i]) == lower && i < settings.DownloadMirrorRouteLabels.size()) {
                return settings.DownloadMirrorRouteLabels[i];
            }
        }
    }
    return std::string(host);
}

}  // namespace tw
