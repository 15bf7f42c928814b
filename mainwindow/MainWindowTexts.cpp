/*
 * Holds the main window's translated texts as compile-time constants and hands them out by
 * language index. Texts that belong to a control sit in one table, keyed by the control's name
 * together with the property they fill, so a control such as fmod can have both a caption and a
 * tool tip. Messages and titles without such a key are separate constants, each read by its own
 * accessor. Strings stand in the order English, Chinese, Korean, Portuguese, Russian throughout,
 * and a new text must keep it. Nothing here changes at run time.
 */
#include "mainwindow/MainWindowTexts.h"

namespace tw {
namespace {

using P = TextProperty;

// clang-format off
constexpr TextRow<MainWindowTextKey> kTranslationRows[] = {
    // Text blocks.
    {{"loading_message", P::Text}, {"Choose your game version from the left-side buttons", "从左侧的按钮中选择游戏平台！", "왼쪽 버튼에서 게임 버전을 선택하세요(카카오버전은 3번째 버튼입니다", "Escolha a versão do seu jogo nos botões à esquerda", "Выберите версию игры кнопкой слева"}},
    {{"play_safe_message", P::Text}, {"PLAY SAFE", "安全游戏", "안전하게 플레이하세요", "JOGUE COM SEGURANÇA", "ИГРАЙТЕ БЕЗОПАСНО"}},
    {{"stream_warning_message", P::Text}, {"Do not stream while playing with modified game files.", "使用修改过的游戏文件时请勿直播。", "수정된 게임 파일로 플레이하는 동안에는 방송하지 마세요.", "Não faça transmissões enquanto joga com arquivos do jogo modificados.", "Не ведите трансляции, играя с изменёнными файлами игры."}},
    {{"warning_message", P::Text}, {"Share Tarnwick with your trusted friends!", "仅与您信任的朋友分享 Tarnwick！", "신뢰할 수 있는 친구에게만 Tarnwick를 공유하세요!", "Compartilhe o Tarnwick apenas com amigos de confiança!", "Делитесь Tarnwick только с друзьями, которым доверяете!"}},
    {{"enjoy_message", P::Text}, {"Enjoy,", "祝您愉快，", "즐기세요,", "Divirta-se,", "Приятной игры,"}},
    {{"thanks", P::Text}, {"Thank you for your support!", "感谢您的支持！", "응원해 주셔서 감사합니다!", "Obrigado pelo seu apoio!", "Спасибо за вашу поддержку!"}},
    {{"cam_zoom", P::Text}, {"zoom:", "缩放:", "줌:", "zoom:", "зум:"}},

    // Captions.
    {{"button_apply", P::Caption}, {"Apply", "套用", "적용", "Aplicar", "Применить"}},
    {{"button_restore", P::Caption}, {"Restore Original", "還原", "원본복구", "Restaurar Original", "Вернуть оригинал"}},
    {{"button_gamefix", P::Caption}, {"Verify", "验证", "검증", "Verificar", "Проверить"}},
    {{"button_active", P::Caption}, {"Active Effects", "特效白名单", "활성화", "Efeitos Ativos", "Эффекты"}},
    {{"fmod", P::Caption}, {"- disable sounds", "- 禁用声音", "- 소리 끄기", "- desativar sons", "- отключить звуки"}},
    {{"s_micro", P::Caption}, {"- soft micro `mtx", "- 部分移除 `mtx", "- 부분 제거 `mtx", "- remoção parcial de `mtx", "- частично убрать `mtx"}},
    {{"things", P::Caption}, {"- important things", "- 重要内容", "- 중요한 것들", "- coisas importantes", "- важные вещи"}},
    {{"shadows", P::Caption}, {"- | improved shadows or :", "- | 改进阴影 或 :", "- | 개선된 그림자 또는 :", "- | sombras melhoradas ou :", "- | улучшенные тени или :"}},
    {{"dark", P::Caption}, {"- | remove darkness or :", "- | 移除黑暗 或 :", "- | 어둠 제거 또는 :", "- | remover escuridão ou :", "- | убрать темноту или :"}},
    {{"lights", P::Caption}, {"- | better lights", "- | 更好的光照", "- | 더 나은 조명", "- | iluminação melhor", "- | улучшенное освещение"}},
    {{"s_particles", P::Caption}, {"- remove soft particles", "- 移除柔和粒子", "- 부드러운 파티클 제거", "- remover partículas suaves", "- убрать мягкие частицы"}},
    {{"minimap_icons", P::Caption}, {"- minimap icons", "- 小地图图标", "- 미니맵 아이콘", "- ícones do minimapa", "- иконки миникарты"}},
    {{"minimap", P::Caption}, {"- maps revealed", "- 地图全开", "- 지도 공개", "- mapas revelados", "- открытые карты"}},
    {{"s_skills", P::Caption}, {"- silent skills", "- 技能静音", "- 스킬 무음", "- habilidades silenciosas", "- беззвучные умения"}},
    {{"s_monsters", P::Caption}, {"- silent monsters", "- 怪物静音", "- 몬스터 무음", "- monstros silenciosos", "- беззвучные монстры"}},
    {{"color_mods", P::Caption}, {"- standard colors", "- 标准颜色", "- 표준 색상", "- cores padrão", "- стандартные цвета"}},
    {{"z_effects", P::Caption}, {"- zero effects", "- 零特效", "- 이펙트 없음", "- zero efeitos", "- без эффектов"}},
    {{"z_particles", P::Caption}, {"- zero particles", "- 零粒子", "- 파티클 없음", "- zero partículas", "- без частиц"}},
    {{"performance", P::Caption}, {"- performance", "- 性能", "- 성능", "- desempenho", "- производительность"}},
    {{"beasts", P::Caption}, {"- beasts", "- 野兽", "- 야수", "- bestas", "- звери"}},
    {{"micro", P::Caption}, {"- full remove `mtx", "- 完全移除 `mtx", "- 완전 제거 `mtx", "- remoção total de `mtx", "- полностью убрать `mtx"}},
    {{"players", P::Caption}, {"- remove players", "- 移除玩家", "- 플레이어 제거", "- remover jogadores", "- убрать игроков"}},
    {{"monsters", P::Caption}, {"- remove monsters", "- 移除怪物", "- 몬스터 제거", "- remover monstros", "- убрать монстров"}},
    {{"high_performance", P::Caption}, {"- high performance", "- 高性能", "- 고성능", "- alto desempenho", "- высокая производительность"}},
    {{"terrain", P::Caption}, {"- clean terrain", "- 清理地形", "- 지형 정리", "- terreno limpo", "- чистая местность"}},
    {{"mats", P::Caption}, {"- zero materials", "- 零材质", "- 재질 없음", "- zero materiais", "- без материалов"}},
    {{"black", P::Caption}, {"- black screen", "- 黑屏", "- 검은 화면", "- tela preta", "- чёрный экран"}},
    {{"check_default", P::Caption}, {"- optimal settings", "- 最佳设置", "- 최적 설정", "- configurações ideais", "- оптимальные настройки"}},
    {{"check_all", P::Caption}, {"- check all options", "- 勾选所有选项", "- 모든 옵션 선택", "- marcar todas as opções", "- отметить все опции"}},

    // Tool tips.
    {{"button_skills", P::ToolTip}, {"open skills and effects window", "打开技能和特效窗口", "스킬 및 이펙트 창 열기", "abrir a janela de habilidades e efeitos", "открыть окно умений и эффектов"}},
    {{"Official", P::ToolTip}, {"open Official/Steam/Epic", "打开 Official/Steam/Epic", "Official/Steam/Epic 열기", "abrir Official/Steam/Epic", "открыть Official/Steam/Epic"}},
    {{"Hotcool", P::ToolTip}, {"open TW Hotcool/KR Kakao", "打开 TW Hotcool/KR Kakao", "TW Hotcool/KR Kakao 열기", "abrir TW Hotcool/KR Kakao", "открыть TW Hotcool/KR Kakao"}},
    {{"Tencent", P::ToolTip}, {"open Tencent", "打开 Tencent", "Tencent 열기", "abrir Tencent", "открыть Tencent"}},
    {{"button_editor", P::ToolTip}, {"open Editor", "打开编辑器", "편집기 열기", "abrir o Editor", "открыть редактор"}},
    {{"fmod", P::ToolTip}, {"disable annoying sounds", "禁用烦人的声音", "거슬리는 소리 끄기", "desativar sons irritantes", "отключить надоедливые звуки"}},
    {{"s_micro", P::ToolTip}, {"partially remove mtx effects and pets", "部分移除 mtx 特效和宠物", "mtx 이펙트와 펫을 부분적으로 제거", "remover parcialmente efeitos de mtx e mascotes", "частично убрать эффекты mtx и питомцев"}},
    {{"things", P::ToolTip}, {"remove fog + delirium fog, corpses, glow effects, partially remove environment effects", "移除雾气 + 谵妄雾气、尸体、发光特效，部分移除环境特效", "안개 + 환영 안개, 시체, 발광 효과 제거, 환경 효과 부분 제거", "remover névoa + névoa do delírio, cadáveres, efeitos de brilho, remover parcialmente efeitos do ambiente", "убрать туман + туман делириума, трупы, эффекты свечения, частично убрать эффекты окружения"}},
    {{"shadows", P::ToolTip}, {"stable fps with shadows and original colors", "保留阴影和原始颜色的稳定帧率", "그림자와 원래 색상을 유지한 안정적인 fps", "fps estável com sombras e cores originais", "стабильный fps с тенями и оригинальными цветами"}},
    {{"dark", P::ToolTip}, {"full remove darkness/fog/shadows, from all sources... daylight", "完全移除所有来源的黑暗/雾气/阴影……如同白昼", "모든 원인의 어둠/안개/그림자 완전 제거... 대낮처럼", "remover totalmente escuridão/névoa/sombras, de todas as fontes... luz do dia", "полностью убрать темноту/туман/тени из всех источников... дневной свет"}},
    {{"lights", P::ToolTip}, {"new improved lighting with shadows / without fog", "全新改进的光照，有阴影 / 无雾气", "그림자가 있고 안개가 없는 새롭게 개선된 조명", "nova iluminação melhorada com sombras / sem névoa", "новое улучшенное освещение с тенями / без тумана"}},
    {{"s_particles", P::ToolTip}, {"partial remove particles fog/smoke/dust/blood/poison, skills and everything else", "部分移除雾气/烟雾/尘土/血液/毒素、技能及其他一切的粒子", "안개/연기/먼지/피/독, 스킬 및 기타 모든 파티클 부분 제거", "remover parcialmente partículas de névoa/fumaça/poeira/sangue/veneno, habilidades e todo o resto", "частично убрать частицы тумана/дыма/пыли/крови/яда, умений и всего остального"}},
    {{"minimap", P::ToolTip}, {"full atlas and minimap visibility", "完整显示地图集和小地图", "아틀라스와 미니맵 전체 공개", "visibilidade total do atlas e do minimapa", "полная видимость атласа и миникарты"}},
    {{"minimap_icons", P::ToolTip}, {"show monster icons on the minimap. (BETA)", "在小地图上显示怪物图标。(BETA)", "미니맵에 몬스터 아이콘 표시. (BETA)", "mostrar ícones de monstros no minimapa. (BETA)", "показывать иконки монстров на миникарте. (BETA)"}},
    {{"button_minimap_icons_config", P::ToolTip}, {"open minimap icons config", "打开小地图图标设置", "미니맵 아이콘 설정 열기", "abrir a configuração dos ícones do minimapa", "открыть настройки иконок миникарты"}},
    {{"s_skills", P::ToolTip}, {"remove all sounds from skills", "移除技能的所有声音", "스킬의 모든 소리 제거", "remover todos os sons das habilidades", "убрать все звуки умений"}},
    {{"s_monsters", P::ToolTip}, {"remove all sounds from monsters", "移除怪物的所有声音", "몬스터의 모든 소리 제거", "remover todos os sons dos monstros", "убрать все звуки монстров"}},
    {{"color_mods", P::ToolTip}, {"use standard colors for useful or dangerous mods", "为有用或危险的词缀使用标准颜色", "유용하거나 위험한 모드에 표준 색상 사용", "usar cores padrão para modificadores úteis ou perigosos", "стандартные цвета для полезных и опасных модов"}},
    {{"button_colormods_editor", P::ToolTip}, {"open color mods editor", "打开颜色词缀编辑器", "색상 모드 편집기 열기", "abrir o editor de cores de modificadores", "открыть редактор цветов модов"}},
    {{"z_effects", P::ToolTip}, {"removes all heavy effects, from everywhere", "移除所有地方的全部重型特效", "모든 곳에서 무거운 이펙트를 모두 제거", "remove todos os efeitos pesados, de todos os lugares", "убирает все тяжёлые эффекты отовсюду"}},
    {{"z_particles", P::ToolTip}, {"removes all particles, from everywhere", "移除所有地方的全部粒子", "모든 곳에서 파티클을 모두 제거", "remove todas as partículas, de todos os lugares", "убирает все частицы отовсюду"}},
    {{"performance", P::ToolTip}, {"stable performance preset with particles, effects and sounds reduced", "减少粒子、特效和声音的稳定性能预设", "파티클, 이펙트, 소리를 줄인 안정적인 성능 프리셋", "predefinição de desempenho estável com partículas, efeitos e sons reduzidos", "стабильный набор для производительности: меньше частиц, эффектов и звуков"}},
    {{"beasts", P::ToolTip}, {"mark valuable beasts with minimap icons and tiered flames: red, magenta, lime, crimson, cyan, white, then yellow/gold", "用小地图图标和分级火焰标记有价值的野兽：红色、洋红、青柠、深红、青色、白色，然后是黄色/金色", "가치 있는 야수를 미니맵 아이콘과 등급별 불꽃으로 표시: 빨강, 마젠타, 라임, 진홍, 청록, 흰색, 그다음 노랑/금색", "marcar bestas valiosas com ícones no minimapa e chamas por nível: vermelho, magenta, verde-limão, carmesim, ciano, branco e depois amarelo/dourado", "отмечать ценных зверей иконками на миникарте и пламенем по уровням: красный, пурпурный, лаймовый, малиновый, голубой, белый, затем жёлтый/золотой"}},
    {{"button_beasts_config", P::ToolTip}, {"open beasts config", "打开野兽设置", "야수 설정 열기", "abrir a configuração das bestas", "открыть настройки зверей"}},
    {{"micro", P::ToolTip}, {"full remove microtranstactions effects", "完全移除微交易特效", "소액 결제 이펙트 완전 제거", "remover totalmente os efeitos de microtransações", "полностью убрать эффекты микротранзакций"}},
    {{"players", P::ToolTip}, {"removes players", "移除玩家", "플레이어 제거", "remove jogadores", "убирает игроков"}},
    {{"monsters", P::ToolTip}, {"removes monsters", "移除怪物", "몬스터 제거", "remove monstros", "убирает монстров"}},
    {{"high_performance", P::ToolTip}, {"advanced mode: removes particles, effects, sounds, skins, makes things invisible!", "高级模式：移除粒子、特效、声音、皮肤，让物体不可见！", "고급 모드: 파티클, 이펙트, 소리, 스킨을 제거하고 사물을 보이지 않게 합니다!", "modo avançado: remove partículas, efeitos, sons, skins e deixa as coisas invisíveis!", "продвинутый режим: убирает частицы, эффекты, звуки, скины, делает объекты невидимыми!"}},
    {{"terrain", P::ToolTip}, {"remove all objects from terrain, such as tree, carts, stones, etc", "移除地形上的所有物体，例如树木、推车、石头等", "나무, 수레, 돌 등 지형의 모든 오브젝트 제거", "remover todos os objetos do terreno, como árvores, carroças, pedras etc.", "убрать все объекты с местности: деревья, повозки, камни и т. д."}},
    {{"mats", P::ToolTip}, {"zero materials loaded, green screen, no textures", "不加载任何材质，绿屏，无纹理", "재질을 불러오지 않음, 녹색 화면, 텍스처 없음", "nenhum material carregado, tela verde, sem texturas", "материалы не загружаются, зелёный экран, без текстур"}},
    {{"black", P::ToolTip}, {"zero textures, black screen - only 2D menu visible, and names", "黑屏", "텍스처 없음, 검은 화면 - 2D 메뉴와 이름만 보임", "zero texturas, tela preta - apenas menu 2D visível, e nomes", "не загружать текстуры - только 2D меню и имена"}},
    {{"check_default", P::ToolTip}, {"stable preset options", "稳定的预设选项", "안정적인 프리셋 옵션", "opções predefinidas estáveis", "стабильный набор опций"}},
    {{"check_all", P::ToolTip}, {"check all available options", "勾选所有可用选项", "사용 가능한 모든 옵션 선택", "marcar todas as opções disponíveis", "отметить все доступные опции"}},
    {{"button_restore", P::ToolTip}, {"restore your game files to original state", "将游戏文件还原到原始状态", "게임 파일을 원래 상태로 복원", "restaurar os arquivos do jogo ao estado original", "вернуть файлы игры в исходное состояние"}},
    {{"button_gamefix", P::ToolTip}, {"check your game files integrity and fix them if needed", "检查游戏文件完整性，必要时进行修复", "게임 파일 무결성을 확인하고 필요하면 복구", "verificar a integridade dos arquivos do jogo e corrigi-los se necessário", "проверить целостность файлов игры и при необходимости исправить их"}},
    {{"NoActionButton", P::ToolTip}, {"No Action", "无", "작업 없음", "Nenhuma Ação", "Без изменений"}},
    {{"DisableButton", P::ToolTip}, {"Disable Skill", "移除技能", "스킬 비활성화", "Desativar Habilidade", "Выключить умение"}},
    {{"ProtectButton", P::ToolTip}, {"Protect Skill", "保护技能", "스킬 보호", "Proteger Habilidade", "Защитить умение"}},
};

// Speaks of a file or a link, so one text serves both sources of a theme. It names no cause;
// whoever shows it has nothing to fill in.
constexpr LanguageTexts kThemeImportFailed{{"Theme import failed, please check the file or link and try again!", "主题导入失败，请检查文件或链接后重试！", "테마 가져오기에 실패했습니다. 파일 또는 링크를 확인한 후 다시 시도해 주세요!", "Falha ao importar o tema. Verifique o arquivo ou link e tente novamente!", "Не удалось импортировать тему. Проверьте файл или ссылку и попробуйте снова!"}};
// The heading that goes with the format below: it states the success, while the theme's name
// appears only in the message.
constexpr LanguageTexts kThemeImportedTitle{{"Theme Imported", "主题已导入", "테마 가져오기 완료", "Tema Importado", "Тема импортирована"}};
// The two placeholders touch, so the second value has to bring its own space or punctuation:
// "Dark" and " (2)" give "Imported theme: Dark (2)", while "Dark" and "2" would give "Dark2". Each
// translation must keep both {0} and {1}, as the values are filled in without regard to the
// language.
constexpr LanguageTexts kThemeImportedMessageFormat{{"Imported theme: {0}{1}", "已导入主题：{0}{1}", "가져온 테마: {0}{1}", "Tema importado: {0}{1}", "Тема импортирована: {0}{1}"}};
// JSON stays untranslated in the five texts because it names the file format the import expects.
constexpr LanguageTexts kImportThemeToolTip{{"Import VS Code theme JSON", "导入 VS Code 主题 JSON", "VS Code 테마 JSON 가져오기", "Importar JSON de tema do VS Code", "Импорт JSON темы VS Code"}};
// Tells the user what the option costs: with it on, manual edits and the changes of other tools
// are undone before each apply. The word for Apply follows the button_apply caption in each
// language, for example "Aplicar" in Portuguese, so a renamed button needs a change here too.
constexpr LanguageTexts kRestoreBeforeApplyToolTip{{"Automatically restore original game files before Apply. Uncheck if you intentionally keep manual edits or use other tools.", "套用前自动还原原始游戏文件。如果你想保留手动修改或其他工具的修改，请取消勾选。", "적용 전에 원본 게임 파일을 자동으로 복원합니다. 수동 수정이나 다른 도구의 변경을 유지하려면 체크 해제하세요.", "Restaura automaticamente os arquivos originais antes de Aplicar. Desmarque se quiser manter edições manuais ou mudanças de outras ferramentas.", "Автоматически восстанавливает оригинальные файлы перед применением. Снимите галочку, если хотите сохранить ручные правки или изменения других инструментов."}};

// Asks for the step that is still to be done, opening the archive. The file name is the same in
// the five languages because the user has to recognise it on disk.
constexpr LanguageTexts kMinimapNoSession{{"Open Content.ggpk first.", "请先打开 Content.ggpk。", "먼저 Content.ggpk를 여세요.", "Abra o Content.ggpk primeiro.", "Сначала откройте Content.ggpk."}};
// The "(BETA)" mark also stands in the minimap_icons tool tip of the table above; the two should
// change together, or the window and its option would disagree.
constexpr LanguageTexts kMinimapTitle{{"Minimap Icons (BETA)", "小地图图标 (BETA)", "미니맵 아이콘 (BETA)", "Ícones do minimapa (BETA)", "Иконки миникарты (BETA)"}};
// Narrower than its name: the text gives one reason only, that custom icon files need the archive.
// It does not suit other failures, which would need a text of their own.
constexpr LanguageTexts kMinimapFailed{{"Custom minimap icon files require Content.ggpk.", "自定义小地图图标文件需要先打开 Content.ggpk。", "사용자 지정 미니맵 아이콘 파일은 Content.ggpk가 필요합니다.", "Arquivos personalizados de ícones do minimapa exigem Content.ggpk.", "Для пользовательских иконок миникарты нужен Content.ggpk."}};

// Worded as a yes-or-no question in each language, so the answers offered with it have to fit yes
// and no. A rewording as a plain statement would leave those answers without a meaning.
constexpr LanguageTexts kGameFileCheckConfirmation{{"Are you sure you want to verify game files?", "确定要验证游戏文件吗？", "게임 파일을 확인하시겠습니까?", "Tem certeza de que deseja verificar os arquivos do jogo?", "Вы уверены, что хотите проверить файлы игры?"}};
// The heading for the question above. It is kept general and does not mention the files, since the
// question already does.
constexpr LanguageTexts kGameFileCheckConfirmationTitle{{"Confirm", "确认", "확인", "Confirmar", "Подтвердить"}};
// Names GGPK and Index together, so the one text fits whichever of the two kinds of file was to be
// loaded. It states the condition only and, unlike the minimap text, does not tell the user what
// to open.
constexpr LanguageTexts kGameFileNotLoaded{{"GGPK/Index file is not loaded!", "GGPK/Index 文件未加载！", "GGPK/Index 파일이 로드되지 않았습니다!", "O arquivo GGPK/Index não foi carregado!", "Файл GGPK/Index не загружен!"}};
// The program's file name is written out in each of the five strings, not filled in. If the
// checker is ever called something else, all five have to be edited along with the code that looks
// for it.
constexpr LanguageTexts kGameFileCheckerMissing{{"PackCheck.exe was not found in the game folder.", "未在游戏文件夹中找到 PackCheck.exe。", "게임 폴더에서 PackCheck.exe를 찾을 수 없습니다.", "PackCheck.exe não foi encontrado na pasta do jogo.", "PackCheck.exe не найден в папке игры."}};
// Carries no detail of its own, so the message shown with it has to say what went wrong, as the
// not-loaded and missing-checker texts do.
constexpr LanguageTexts kGameFileCheckErrorTitle{{"Error", "错误", "오류", "Erro", "Ошибка"}};
// clang-format on

constexpr TextTable<MainWindowTextKey> kTranslations{kTranslationRows};

}  // namespace

// Gives out a reference to a constant that exists for the whole run, so callers may keep it and
// nothing is copied. The row count is taken from the array, so a row added there appears here
// without further changes.
const TextTable<MainWindowTextKey>& MainWindowTexts::Translations() { return kTranslations; }

// Like the other accessors here, passes the index on to In as it stands, with no range check of
// its own. The language is taken at each call and not remembered, so a text already on screen has
// to be fetched again after a language switch.
std::string_view MainWindowTexts::ThemeImportFailedMessage(int steps) { return kThemeImportFailed.In(steps); }
// Independent of the theme itself: it takes only the language, so the name must come from the
// format text.
std::string_view MainWindowTexts::ThemeImportedTitle(int steps) { return kThemeImportedTitle.In(steps); }
// Returns the pattern with {0} and {1} still in it, not a finished message. Both values have to be
// put in before it is shown, or the user sees the braces.
std::string_view MainWindowTexts::ThemeImportedMessageFormat(int steps) { return kThemeImportedMessageFormat.In(steps); }
// Describes the action of importing, so it fits a control that starts an import, not one that
// reports the outcome.
std::string_view MainWindowTexts::ImportThemeToolTip(int steps) { return kImportThemeToolTip.In(steps); }
// The longest text of this group, two sentences in each language, so whatever displays it needs
// room for wrapping.
std::string_view MainWindowTexts::RestoreBeforeApplyToolTip(int steps) { return kRestoreBeforeApplyToolTip.In(steps); }

// For use before an archive is open; once one is, the advice in it no longer applies.
std::string_view MainWindowTexts::MinimapNoSessionMessage(int steps) { return kMinimapNoSession.In(steps); }
// Fetches the heading alone. The tool tip that opens the same settings is reached through
// Translations(), under button_minimap_icons_config.
std::string_view MainWindowTexts::MinimapTitle(int steps) { return kMinimapTitle.In(steps); }
// Takes no error detail, so the reason for a failure cannot be passed on through this text.
std::string_view MainWindowTexts::MinimapFailedMessage(int steps) { return kMinimapFailed.In(steps); }

// Only supplies the wording; asking the question and acting on the answer are up to the caller.
std::string_view MainWindowTexts::GameFileCheckConfirmation(int steps) { return kGameFileCheckConfirmation.In(steps); }
// Separate from the error heading further down, so that a question and a failure of the same check
// do not look alike.
std::string_view MainWindowTexts::GameFileCheckConfirmationTitle(int steps) {
    return kGameFileCheckConfirmationTitle.In(steps);
}
// Covers the case where there is no loaded file to check, which is a different case from a checker
// that cannot be found.
std::string_view MainWindowTexts::GameFileNotLoadedMessage(int steps) { return kGameFileNotLoaded.In(steps); }
// Names the place searched, the game folder, but not its path, as no path is passed in.
std::string_view MainWindowTexts::GameFileCheckerMissingMessage(int steps) { return kGameFileCheckerMissing.In(steps); }
// A single word in each language, shared by the failures of the check rather than worded for one
// of them.
std::string_view MainWindowTexts::GameFileCheckErrorTitle(int steps) { return kGameFileCheckErrorTitle.In(steps); }

}  // namespace tw
