/*
 * Pins the wording and the lookup rules of the main window's translated texts. Texts come by two
 * routes: rows of a table, found by control name and property, and single functions that take just
 * a language step. Both use steps 0 to 4 for English, Chinese, Korean, Portuguese and Russian, and
 * give English for a step outside that range. Two helpers gather the five languages into one
 * array, so a text in the wrong language slot fails just like a wrong wording.
 */
#include "mainwindow/MainWindowTexts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using tw::MainWindowTexts;
using tw::TextProperty;
using Five = std::array<std::string_view, 5>;

// Takes a plain function pointer, so the accessors can sit in a table of cases and be read by one
// loop. The index in the result is the language step.
Five InAllLanguages(std::string_view (*text)(int)) { return {text(0), text(1), text(2), text(3), text(4)}; }

// Control and property together pick the row, as one control can have both a caption and a tooltip
// ("micro" does).
Five RowTexts(std::string_view control, TextProperty property) {
    Five texts;
    for (int step = 0; step < 5; ++step) texts[step] = MainWindowTexts::Get(control, property, step);
    return texts;
}

// Guards the table's shape rather than its wording, so adding or removing a row means changing the
// total and the count for its property: 7 + 29 + 38 = 74.
TEST(MainWindowTexts, EveryRowHasFiveTextsOnceEach) {
    const auto rows = MainWindowTexts::Translations().Rows();
    // Ends the test on failure, because rows[71] to rows[73] are read below and a shorter table
    // would be indexed past its end.
    ASSERT_EQ(rows.size(), 74u);
    std::set<std::pair<std::string_view, TextProperty>> keys;
    int texts = 0, captions = 0, toolTips = 0;
    for (const auto& row : rows) {
        // emplace reports false in second when the pair is already there, so a control listed
        // twice with one property fails, while the same control with another property passes.
        EXPECT_TRUE(keys.emplace(row.Id.Control, row.Id.Property).second) << row.Id.Control;
        for (std::string_view text : row.Text.Texts) EXPECT_FALSE(text.empty()) << row.Id.Control;
        (row.Id.Property == TextProperty::Text ? texts : row.Id.Property == TextProperty::Caption ? captions
                                                                                                   : toolTips)++;
    }
    EXPECT_EQ(texts, 7);
    EXPECT_EQ(captions, 29);
    EXPECT_EQ(toolTips, 38);
    // These pin positions, not just presence: the three rows close the table in this order, so
    // moving one fails even though the counts above still hold.
    EXPECT_EQ(rows[71].Id.Control, "NoActionButton");
    EXPECT_EQ(rows[72].Id.Control, "DisableButton");
    EXPECT_EQ(rows[73].Id.Control, "ProtectButton");
}

// The four named buttons are exempt because they carry plain captions such as "Apply". The other
// captions must start with a dash and a space in all five languages, so a translation that drops
// the prefix is caught.
TEST(MainWindowTexts, OptionAndPresetCaptionsStartWithADash) {
    const std::set<std::string_view> buttons = {"button_apply", "button_restore", "button_gamefix", "button_active"};
    for (const auto& row : MainWindowTexts::Translations().Rows()) {
        if (row.Id.Property != TextProperty::Caption || buttons.count(row.Id.Control)) continue;
        for (std::string_view text : row.Text.Texts) EXPECT_TRUE(text.starts_with("- ")) << text;
    }
}

// Compared character for character: the backtick in "- soft micro `mtx" and the colon ending the
// "shadows" caption are part of the expected text.
TEST(MainWindowTexts, EnglishTextsAsTheWindowShowsThem) {
    const std::vector<std::tuple<std::string_view, TextProperty, std::string_view>> cases = {
        {"s_micro", TextProperty::Caption, "- soft micro `mtx"},
        {"micro", TextProperty::Caption, "- full remove `mtx"},
        {"shadows", TextProperty::Caption, "- | improved shadows or :"},
        {"color_mods", TextProperty::Caption, "- standard colors"},
        {"micro", TextProperty::ToolTip, "full remove microtranstactions effects"},
        {"minimap_icons", TextProperty::ToolTip, "show monster icons on the minimap. (BETA)"},
        {"enjoy_message", TextProperty::Text, "Enjoy,"},
    };
    for (const auto& [control, property, english] : cases) EXPECT_EQ(MainWindowTexts::Get(control, property, 0), english);
}

// Whole rows are compared, so the order inside each list matters: swapping the Korean and
// Portuguese texts of "cam_zoom" would fail, as step 2 must give "줌:".
TEST(MainWindowTexts, RowsGivenInAllLanguagesExact) {
    struct Given {
        std::string_view control;
        TextProperty property;
        Five texts;
    };
    const Given given[] = {
        {"loading_message", TextProperty::Text, {"Choose your game version from the left-side buttons", "从左侧的按钮中选择游戏平台！", "왼쪽 버튼에서 게임 버전을 선택하세요(카카오버전은 3번째 버튼입니다", "Escolha a versão do seu jogo nos botões à esquerda", "Выберите версию игры кнопкой слева"}},
        {"warning_message", TextProperty::Text, {"Share Tarnwick with your trusted friends!", "仅与您信任的朋友分享 Tarnwick！", "신뢰할 수 있는 친구에게만 Tarnwick를 공유하세요!", "Compartilhe o Tarnwick apenas com amigos de confiança!", "Делитесь Tarnwick только с друзьями, которым доверяете!"}},
        {"cam_zoom", TextProperty::Text, {"zoom:", "缩放:", "줌:", "zoom:", "зум:"}},
        {"button_apply", TextProperty::Caption, {"Apply", "套用", "적용", "Aplicar", "Применить"}},
        {"button_restore", TextProperty::Caption, {"Restore Original", "還原", "원본복구", "Restaurar Original", "Вернуть оригинал"}},
        {"button_gamefix", TextProperty::Caption, {"Verify", "验证", "검증", "Verificar", "Проверить"}},
        {"button_active", TextProperty::Caption, {"Active Effects", "特效白名单", "활성화", "Efeitos Ativos", "Эффекты"}},
        {"check_default", TextProperty::Caption, {"- optimal settings", "- 最佳设置", "- 최적 설정", "- configurações ideais", "- оптимальные настройки"}},
        {"black", TextProperty::ToolTip, {"zero textures, black screen - only 2D menu visible, and names", "黑屏", "텍스처 없음, 검은 화면 - 2D 메뉴와 이름만 보임", "zero texturas, tela preta - apenas menu 2D visível, e nomes", "не загружать текстуры - только 2D меню и имена"}},
        {"NoActionButton", TextProperty::ToolTip, {"No Action", "无", "작업 없음", "Nenhuma Ação", "Без изменений"}},
        {"DisableButton", TextProperty::ToolTip, {"Disable Skill", "移除技能", "스킬 비활성화", "Desativar Habilidade", "Выключить умение"}},
        {"ProtectButton", TextProperty::ToolTip, {"Protect Skill", "保护技能", "스킬 보호", "Proteger Habilidade", "Защитить умение"}},
    };
    for (const Given& row : given) EXPECT_EQ(RowTexts(row.control, row.property), row.texts) << row.control;
}

// The accessors share one signature, so the table can hold their addresses beside the expected
// texts. The expected format text has both {0} and {1} in each language, so a translation that
// loses one fails.
TEST(MainWindowTexts, PropertiesAndSmallTablesExact) {
    const std::vector<std::pair<std::string_view (*)(int), Five>> cases = {
        {&MainWindowTexts::ThemeImportFailedMessage, {"Theme import failed, please check the file or link and try again!", "主题导入失败，请检查文件或链接后重试！", "테마 가져오기에 실패했습니다. 파일 또는 링크를 확인한 후 다시 시도해 주세요!", "Falha ao importar o tema. Verifique o arquivo ou link e tente novamente!", "Не удалось импортировать тему. Проверьте файл или ссылку и попробуйте снова!"}},
        {&MainWindowTexts::ThemeImportedTitle, {"Theme Imported", "主题已导入", "테마 가져오기 완료", "Tema Importado", "Тема импортирована"}},
        {&MainWindowTexts::ThemeImportedMessageFormat, {"Imported theme: {0}{1}", "已导入主题：{0}{1}", "가져온 테마: {0}{1}", "Tema importado: {0}{1}", "Тема импортирована: {0}{1}"}},
        {&MainWindowTexts::ImportThemeToolTip, {"Import VS Code theme JSON", "导入 VS Code 主题 JSON", "VS Code 테마 JSON 가져오기", "Importar JSON de tema do VS Code", "Импорт JSON темы VS Code"}},
        {&MainWindowTexts::RestoreBeforeApplyToolTip, {"Automatically restore original game files before Apply. Uncheck if you intentionally keep manual edits or use other tools.", "套用前自动还原原始游戏文件。如果你想保留手动修改或其他工具的修改，请取消勾选。", "적용 전에 원본 게임 파일을 자동으로 복원합니다. 수동 수정이나 다른 도구의 변경을 유지하려면 체크 해제하세요.", "Restaura automaticamente os arquivos originais antes de Aplicar. Desmarque se quiser manter edições manuais ou mudanças de outras ferramentas.", "Автоматически восстанавливает оригинальные файлы перед применением. Снимите галочку, если хотите сохранить ручные правки или изменения других инструментов."}},
        {&MainWindowTexts::MinimapNoSessionMessage, {"Open Content.ggpk first.", "请先打开 Content.ggpk。", "먼저 Content.ggpk를 여세요.", "Abra o Content.ggpk primeiro.", "Сначала откройте Content.ggpk."}},
        {&MainWindowTexts::MinimapTitle, {"Minimap Icons (BETA)", "小地图图标 (BETA)", "미니맵 아이콘 (BETA)", "Ícones do minimapa (BETA)", "Иконки миникарты (BETA)"}},
        {&MainWindowTexts::MinimapFailedMessage, {"Custom minimap icon files require Content.ggpk.", "自定义小地图图标文件需要先打开 Content.ggpk。", "사용자 지정 미니맵 아이콘 파일은 Content.ggpk가 필요합니다.", "Arquivos personalizados de ícones do minimapa exigem Content.ggpk.", "Для пользовательских иконок миникарты нужен Content.ggpk."}},
        {&MainWindowTexts::GameFileCheckConfirmation, {"Are you sure you want to verify game files?", "确定要验证游戏文件吗？", "게임 파일을 확인하시겠습니까?", "Tem certeza de que deseja verificar os arquivos do jogo?", "Вы уверены, что хотите проверить файлы игры?"}},
        {&MainWindowTexts::GameFileCheckConfirmationTitle, {"Confirm", "确认", "확인", "Confirmar", "Подтвердить"}},
        {&MainWindowTexts::GameFileNotLoadedMessage, {"GGPK/Index file is not loaded!", "GGPK/Index 文件未加载！", "GGPK/Index 파일이 로드되지 않았습니다!", "O arquivo GGPK/Index não foi carregado!", "Файл GGPK/Index не загружен!"}},
        {&MainWindowTexts::GameFileCheckerMissingMessage, {"PackCheck.exe was not found in the game folder.", "未在游戏文件夹中找到 PackCheck.exe。", "게임 폴더에서 PackCheck.exe를 찾을 수 없습니다.", "PackCheck.exe não foi encontrado na pasta do jogo.", "PackCheck.exe не найден в папке игры."}},
        {&MainWindowTexts::GameFileCheckErrorTitle, {"Error", "错误", "오류", "Erro", "Ошибка"}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(InAllLanguages(text), expected);
        // Steps past either end give English instead of failing: 7 is above the last step, 4, and
        // -1 is below the first.
        EXPECT_EQ(text(7), expected[0]);
        EXPECT_EQ(text(-1), expected[0]);
    }
    // The table lookup is checked apart for the same fallback, since the loop above reaches only
    // the accessors.
    EXPECT_EQ(MainWindowTexts::Get("button_apply", TextProperty::Caption, 7), "Apply");
    EXPECT_EQ(MainWindowTexts::Get("button_apply", TextProperty::Caption, -1), "Apply");
}

TEST(MainWindowTexts, LanguageCycleComesBackToEnglish) {
    int step = 0;
    std::vector<int> visited;
    // Each press feeds the previous result back in, and the step is recorded after the press, so
    // the list starts at 1 and its last entry shows 4 wrapping to 0.
    for (int press = 0; press < 5; ++press) visited.push_back(step = tw::LanguageStep::Next(step));
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 3, 4, 0}));
}

}  // namespace
