/*
 * Turns a text's position and a language step into a QString, from two constant tables whose rows
 * hold one text in five languages. The first table feeds the record: Record reads rows 0 to 59 in
 * turn, and the constructor hands them to the record's fields by position. Rows 60 to 64 go
 * straight into the window texts of Get's result. ColorModsHeaderTextFor reads the second table,
 * one row a call. Position alone links a row to its field or enumerator, so a row moved by itself
 * shows the wrong text without a compile error.
 */
#include "colors/ColorModsTexts.h"

#include <algorithm>

#include "common/texts/TextTable.h"

namespace tw {
namespace {

// English, Chinese, Korean, Portuguese, Russian: the record's 60 texts in
// their order, then the five window texts.
constexpr LanguageTexts kTexts[] = {
    {{"Remove this mod from list", "从列表中移除此模组", "목록에서 이 모드 제거", "Remover este mod da lista",
      "Удалить этот мод из списка"}},
    {{"Restore original formatting (remove color)", "恢复原始格式（移除颜色）", "원래 서식 복원(색상 제거)",
      "Restaurar formatação original (remover cor)", "Восстановить исходное форматирование (убрать цвет)"}},
    {{"Enable (include in apply)", "启用（参与应用）", "활성화(적용에 포함)", "Ativar (incluir ao aplicar)",
      "Включить (учитывать при применении)"}},
    {{"Disable (exclude from apply)", "禁用（不参与应用）", "비활성화(적용에서 제외)", "Desativar (excluir ao aplicar)",
      "Отключить (не учитывать при применении)"}},
    {{"Click to edit color", "点击编辑颜色", "클릭하여 색상 편집", "Clique para editar a cor",
      "Нажмите, чтобы изменить цвет"}},
    {{"Add this line to your list", "将此行添加到你的列表", "이 줄을 목록에 추가", "Adicionar esta linha à sua lista",
      "Добавить эту строку в список"}},
    {{"Confirm Delete", "确认删除", "삭제 확인", "Confirmar exclusão", "Подтвердите удаление"}},
    {{"Are you sure you want to delete this line?", "确定要删除这一行吗？", "이 줄을 삭제하시겠습니까?",
      "Tem certeza de que deseja excluir esta linha?", "Вы уверены, что хотите удалить эту строку?"}},
    {{"Delete", "删除", "삭제", "Excluir", "Удалить"}},
    {{"Cancel", "取消", "취소", "Cancelar", "Отмена"}},
    {{"No saved color mods. Use search to add mods!", "没有已保存的颜色模组。请使用搜索添加模组！",
      "저장된 색상 모드가 없습니다. 검색으로 모드를 추가하세요!",
      "Nenhum mod de cor salvo. Use a busca para adicionar mods!",
      "Нет сохранённых цветовых модов. Добавьте их через поиск!"}},
    {{"No saved mods found.", "未找到已保存的模组。", "저장된 모드를 찾을 수 없습니다.", "Nenhum mod salvo encontrado.",
      "Сохранённые моды не найдены."}},
    {{"No mods found matching:", "没有找到匹配的模组：", "일치하는 모드가 없습니다:", "Nenhum mod encontrado para:",
      "Не найдено модов по запросу:"}},
    {{"Enter your search term above and press Enter or click Search", "在上方输入搜索内容，然后按 Enter 或点击 Search",
      "위에 검색어를 입력한 뒤 Enter를 누르거나 검색 버튼을 클릭하세요",
      "Digite o termo acima e pressione Enter ou clique em Search", "Введите запрос выше и нажмите Enter или Search"}},
    {{"Searching... Please wait", "正在搜索... 请稍候", "검색 중... 잠시 기다려 주세요", "Buscando... Aguarde",
      "Поиск... Подождите"}},
    {{"No results - Try different search terms...", "没有结果 - 请尝试其他搜索词...",
      "결과 없음 - 다른 검색어를 시도해 보세요...", "Nenhum resultado - Tente outros termos de busca...",
      "Нет результатов — попробуйте другой запрос..."}},
    {{"more results available (try a more specific search)", "条更多结果可用（请用更具体的搜索）",
      "개 더 많은 결과가 있습니다(더 구체적으로 검색하세요)", "mais resultados disponíveis (tente ser mais específico)",
      "доп. результатов (попробуйте уточнить запрос)"}},
    {{"Save Profile", "保存配置", "프로필 저장", "Salvar Perfil", "Сохранить профиль"}},
    {{"Profile Name:", "配置名称：", "프로필 이름:", "Nome do perfil:", "Имя профиля:"}},
    {{"Enter profile name", "输入配置名称", "프로필 이름 입력", "Digite o nome do perfil", "Введите имя профиля"}},
    {{"Existing Profiles:", "已有配置：", "기존 프로필:", "Perfis existentes:", "Существующие профили:"}},
    {{"Save", "保存", "저장", "Salvar", "Сохранить"}},
    {{"Cancel", "取消", "취소", "Cancelar", "Отмена"}},
    {{"Profile Already Exists", "配置已存在", "프로필이 이미 있습니다", "O perfil já existe", "Профиль уже существует"}},
    {{"The profile", "配置", "프로필", "O perfil", "Профиль"}},
    {{"Overwrite", "覆盖", "덮어쓰기", "Substituir", "Перезаписать"}},
    {{"Load Profile", "加载配置", "프로필 불러오기", "Carregar Perfil", "Загрузить профиль"}},
    {{"Load", "加载", "불러오기", "Carregar", "Загрузить"}},
    {{"No Profiles", "没有配置", "프로필 없음", "Nenhum perfil", "Нет профилей"}},
    {{"There is no profile yet. Do you want to load the standard color mod?", "还没有任何配置。要加载标准颜色模组吗？",
      "아직 프로필이 없습니다. 표준 색상 모드를 불러올까요?",
      "Ainda não há nenhum perfil. Deseja carregar o mod de cor padrão?",
      "Профилей пока нет. Загрузить стандартные цветовые моды?"}},
    {{"Delete Profile", "删除配置", "프로필 삭제", "Excluir Perfil", "Удалить профиль"}},
    {{"Delete profile", "删除配置", "프로필 삭제", "Excluir o perfil", "Удалить профиль"}},
    {{"Delete", "删除", "삭제", "Excluir", "Удалить"}},
    {{"Apply Full Profile", "应用完整配置", "전체 프로필 적용", "Aplicar Perfil Completo", "Применить весь профиль"}},
    {{"Apply", "应用", "적용", "Aplicar", "Применить"}},
    {{"Confirm Restore", "确认恢复", "복원 확인", "Confirmar restauração", "Подтвердите восстановление"}},
    {{"This will remove the RGB color formatting from:", "这将移除以下内容的 RGB 颜色格式：",
      "다음 항목에서 RGB 색상 서식을 제거합니다:", "Isto removerá a formatação de cor RGB de:",
      "RGB-форматирование цвета будет удалено из:"}},
    {{"Restore", "恢复", "복원", "Restaurar", "Восстановить"}},
    {{"Current List Not Empty", "当前列表不为空", "현재 목록이 비어 있지 않음", "A lista atual não está vazia",
      "Текущий список не пуст"}},
    {{"You have", "您有", "현재", "Você tem", "У вас"}},
    {{"Save & Start New", "保存并新建", "저장 후 새로 시작", "Salvar e começar nova", "Сохранить и начать новый"}},
    {{"Discard & Start New", "放弃并新建", "버리고 새로 시작", "Descartar e começar nova", "Сбросить и начать новый"}},
    {{"Fresh Start! Ready to add new mods...\n\nUse 'View Search' to find and add mods.",
      "全新开始！可以添加新模组了...\n\n使用“搜索”查找并添加模组。",
      "새로 시작! 새 모드를 추가할 준비가 되었습니다...\n\n'검색 보기'로 모드를 찾아 추가하세요.",
      "Novo começo! Pronto para adicionar novos mods...\n\nUse 'Ver Busca' para encontrar e adicionar mods.",
      "Чистый лист! Можно добавлять новые моды...\n\nИспользуйте «Поиск», чтобы найти и добавить моды."}},
    {{"Refresh", "刷新", "새로 고침", "Atualizar", "Обновить"}},
    {{"Open Location", "打开位置", "위치 열기", "Abrir local", "Открыть расположение"}},
    {{"GGPK/Index not loaded!", "GGPK/索引未加载！", "GGPK/인덱스가 로드되지 않았습니다!", "GGPK/índice não carregado!",
      "GGPK/индекс не загружен!"}},
    {{"Error: ", "错误：", "오류: ", "Erro: ", "Ошибка: "}},
    {{"No color used yet", "尚未使用任何颜色", "아직 사용한 색상이 없습니다", "Nenhuma cor usada ainda",
      "Цвета ещё не использовались"}},
    {{"Applying Profile...", "正在应用配置...", "프로필 적용 중...", "Aplicando Perfil...", "Применение профиля..."}},
    {{"Profile Successfully Applied!", "配置已成功应用！", "프로필이 적용되었습니다!", "Perfil aplicado com sucesso!",
      "Профиль успешно применён!"}},
    {{"Color applied!", "颜色已应用！", "색상이 적용되었습니다!", "Cor aplicada!", "Цвет применён!"}},
    {{"Recent:", "最近：", "최근:", "Recentes:", "Недавние:"}},
    {{"Save current list as profile", "将当前列表保存为配置", "현재 목록을 프로필로 저장",
      "Salvar a lista atual como perfil", "Сохранить текущий список как профиль"}},
    {{"Load a saved profile", "加载已保存的配置", "저장된 프로필 불러오기", "Carregar um perfil salvo",
      "Загрузить сохранённый профиль"}},
    {{"Create a new empty mod list", "新建一个空的模组列表", "새 빈 모드 목록 만들기", "Criar uma nova lista de mods vazia",
      "Создать новый пустой список модов"}},
    {{"Delete a profile", "删除一个配置", "프로필 삭제하기", "Excluir um perfil", "Удалить один из профилей"}},
    {{"Current list saved!", "当前列表已保存！", "현재 목록이 저장되었습니다!", "Lista atual salva!",
      "Текущий список сохранён!"}},
    {{"Load Standard", "加载标准", "표준 불러오기", "Carregar Padrão", "Загрузить стандарт"}},
    {{"Restoring color mod...", "正在恢复颜色模组...", "색상 모드 복원 중...", "Restaurando mod de cor...",
      "Восстановление цветового мода..."}},
    {{"Color mod restored!", "颜色模组已恢复！", "색상 모드가 복원되었습니다!", "Mod de cor restaurado!",
      "Цветовой мод восстановлен!"}},
    // WindowTitle, ViewSearch, ViewList, ShowPicker, HidePicker
    {{"Color Mods Editor", "颜色模组编辑器", "색상 모드 편집기", "Editor de Mods de Cor", "Редактор цветовых модов"}},
    {{"View Search", "搜索", "검색 보기", "Ver Busca", "Поиск"}},
    {{"View List", "列表", "목록 보기", "Ver Lista", "Список"}},
    {{"Show Picker", "显示取色器", "선택기 표시", "Mostrar seletor", "Показать палитру"}},
    {{"Hide Picker", "隐藏取色器", "선택기 숨기기", "Ocultar seletor", "Скрыть палитру"}},
};
// The array takes its size from its rows, so a row added or lost stops the build here: 60 record
// rows and 5 window rows make 65. Only the number is checked. Two swapped rows still pass, so a
// new row's place must be compared by hand with TW_COLOR_MODS_TEXTS.
static_assert(std::size(kTexts) == ColorModsTranslations::Count + 5);

// Row n belongs to the ColorModsHeaderText enumerator of value n: SearchBox is 7 and finds
// "search...". An enumerator put in the middle shifts those after it, so its row must go in at the
// same place and the count must grow with it.
constexpr LanguageTexts kHeaderTexts[kColorModsHeaderTextCount] = {
    {{"Save", "保存", "저장", "Salvar", "Сохранить"}},
    {{"Load", "加载", "불러오기", "Carregar", "Загрузить"}},
    {{"New", "新建", "새로", "Novo", "Новый"}},
    {{"Delete", "删除", "삭제", "Excluir", "Удалить"}},
    {{"Edit JSON", "编辑 JSON", "JSON 편집", "Editar JSON", "Ред. JSON"}},
    {{"Apply Profile", "应用配置", "프로필 적용", "Aplicar Perfil", "Применить профиль"}},
    {{"Apply Color", "应用颜色", "색상 적용", "Aplicar Cor", "Применить цвет"}},
    {{"search...", "搜索...", "검색...", "pesquisar...", "поиск..."}},
    {{"Applying Profile...", "正在应用配置...", "프로필 적용 중...", "Aplicando Perfil...", "Применение профиля..."}},
    {{"Color Picker", "取色器", "색상 선택기", "Seletor de Cores", "Выбор цвета"}},
};

// The index is a row of kTexts, 0 to 64, and is not checked. The step may be any number, because
// it is clamped before it picks the language.
QString Text(std::size_t index, std::int32_t step) {
    const std::string_view text = kTexts[index].In(ColorModsTranslationCatalog::Clamp(step));
    // The length is passed because a string_view does not promise a closing NUL. The tables hold
    // UTF-8, so fromUtf8 is what keeps the Chinese, Korean and Cyrillic texts intact.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Builds the whole record for one language: 60 conversions from UTF-8 on each call, which is why
// the English one is kept by Default.
ColorModsTranslations Record(std::int32_t step) {
    std::array<QString, ColorModsTranslations::Count> texts;
    // The bound is the array's size, 60, not the table's 65, so the loop ends just before the
    // window texts that Get reads itself.
    for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = Text(i, step);
    return ColorModsTranslations(texts);
}

}  // namespace

// The macro expands to one assignment per name, in the order in which the fields are declared, so
// texts[0] lands in TipRemoveFromList and texts[59] in TextColorModRestored. Count has to equal
// the number of names in the macro: with one name more, the last assignment would read past the
// array.
ColorModsTranslations::ColorModsTranslations(const std::array<QString, Count>& texts) {
    std::size_t i = 0;
#define TW_ASSIGN_TEXT(name) name = texts[i++];
    TW_COLOR_MODS_TEXTS(TW_ASSIGN_TEXT)
#undef TW_ASSIGN_TEXT
}

// The inverse of the constructor: the same name list walked in the same order, so a record built
// from this array equals the one it was read from. The array holds copies, and changing them
// leaves the record alone.
std::array<QString, ColorModsTranslations::Count> ColorModsTranslations::Texts() const {
    std::array<QString, Count> texts;
    std::size_t i = 0;
#define TW_READ_TEXT(name) texts[i++] = name;
    TW_COLOR_MODS_TEXTS(TW_READ_TEXT)
#undef TW_READ_TEXT
    return texts;
}

// The reference stays valid until the program ends, so callers may hold it.
const ColorModsTranslations& ColorModsTranslations::Default() {
    // Built on the first call and only once, even if several threads arrive together, as the
    // language guarantees for a local static.
    static const ColorModsTranslations english = Record(0);
    return english;
}

// The limits are the first and last values of ColorModsTranslationLanguage. A step of 5 gives 4,
// and 3 stays 3. A sixth language needs the upper limit raised here and a sixth text in every row
// of both tables.
std::int32_t ColorModsTranslationCatalog::Clamp(std::int32_t step) { return std::clamp(step, 0, 4); }

// Gathers all that the window shows for one step. The result owns its texts, so it stays as it is
// when Get is called again for another language.
ColorModsTranslationResult ColorModsTranslationCatalog::Get(std::int32_t step) {
    // Clamped first because the number is also returned: for step 9 the caller reads 4 in
    // Language, the language the texts are really in.
    const std::int32_t language = Clamp(step);
    // The window texts start right after the record's rows, so w is 60 and w + 4 is the last row,
    // 64.
    constexpr std::size_t w = ColorModsTranslations::Count;
    // The values fill the result's fields in the order of their declaration. The five window texts
    // share one type, so two of them exchanged would still compile. English copies the kept record
    // instead of converting its 60 texts again.
    return {language,
            Text(w, language),
            Text(w + 1, language),
            Text(w + 2, language),
            Text(w + 3, language),
            Text(w + 4, language),
            language == 0 ? ColorModsTranslations::Default() : Record(language)};
}

// Reads a single header text without building a record, so it suits a caller that updates one
// control at a time.
QString ColorModsHeaderTextFor(ColorModsHeaderText text, std::int32_t step) {
    // The enumerator's value is used as the row with no range check, so only declared enumerators
    // may be passed. ColorPickerTitle, 9, is the last row.
    const std::string_view value =
        kHeaderTexts[static_cast<std::size_t>(text)].In(ColorModsTranslationCatalog::Clamp(step));
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

}  // namespace tw
