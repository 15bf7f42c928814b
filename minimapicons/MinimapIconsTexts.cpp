/*
 * Supplies the wording of the minimap icon settings, such as button captions, hints and status
 * messages, in five languages. The strings sit in one constant table with a row per message and a
 * column per language, and a single lookup turns a message and a language step into a QString.
 * Nothing here changes at run time, so calls need no set-up and no particular order. Row position
 * is the only link between a message and its wording, so the enum and the table have to be edited
 * together.
 */
#include "minimapicons/MinimapIconsTexts.h"

#include "common/texts/LanguageStep.h"

#include <array>

namespace tw {

namespace {

using Row = std::array<const char*, 5>;

// In the order of MinimapText: English, Chinese, Korean, Portuguese, Russian.
constexpr Row kTexts[] = {
    {"Minimap Icons (BETA)", "小地图图标 (BETA)", "미니맵 아이콘 (BETA)", "Ícones do minimapa (BETA)",
     "Иконки миникарты (BETA)"},
    {"Click Pick, then click an atlas icon.", "点击“选择”，然后点击图集图标。", "Pick을 누른 뒤 아틀라스 아이콘을 클릭하세요.",
     "Clique em Escolher e depois em um ícone do atlas.", "Нажмите Выбрать, затем иконку в атласе."},
    {"No custom object selected.", "未选择自定义对象。", "선택된 사용자 지정 오브젝트가 없습니다.",
     "Nenhum objeto personalizado selecionado.", "Пользовательский объект не выбран."},
    {"Add", "添加", "추가", "Adicionar", "Добавить"},
    {"Rarity icons", "稀有度图标", "희귀도 아이콘", "Ícones de raridade", "Иконки редкости"},
    {"Normal", "普通", "일반", "Normal", "Обычный"},
    {"Magic", "魔法", "마법", "Mágico", "Магический"},
    {"Rare", "稀有", "희귀", "Raro", "Редкий"},
    {"Unique/Boss", "传奇/首领", "고유/보스", "Único/Chefe", "Уникальный/Босс"},
    {"Custom objects", "自定义对象", "사용자 지정 오브젝트", "Objetos personalizados", "Пользовательские объекты"},
    {"Load defaults", "加载默认", "기본값 불러오기", "Carregar padrões", "Загрузить"},
    {"Reset rarity", "重置稀有度", "희귀도 초기화", "Redef. raridade", "Сброс редк."},
    {"Discard", "放弃", "버리기", "Descartar", "Отменить"},
    {"Save", "保存", "저장", "Salvar", "Сохранить"},
    {"Pick", "选择", "선택", "Escolher", "Выбрать"},
    {"Search object .ot path, example: metadata/monsters/voll", "搜索对象 .ot 路径，例如 metadata/monsters/voll",
     "오브젝트 .ot 경로 검색, 예: metadata/monsters/voll", "Pesquisar .ot de objeto, exemplo: metadata/monsters/voll",
     "Поиск пути .ot объекта, например metadata/monsters/voll"},
    {"Click an atlas icon for the custom marker.", "点击图集图标作为自定义标记。",
     "사용자 지정 마커로 사용할 아틀라스 아이콘을 클릭하세요.",
     "Clique em um ícone do atlas para o marcador personalizado.",
     "Нажмите иконку в атласе для пользовательского маркера."},
    {"Pick an object path and icon first.", "请先选择对象路径和图标。", "먼저 오브젝트 경로와 아이콘을 선택하세요.",
     "Escolha primeiro o caminho do objeto e o ícone.", "Сначала выберите путь объекта и иконку."},
    {"Enable/disable this custom object.", "启用/禁用此自定义对象。", "이 사용자 지정 오브젝트를 활성화/비활성화합니다.",
     "Ativar/desativar este objeto personalizado.", "Включить/отключить этот объект."},
    {"default", "默认", "기본", "padrão", "по умолчанию"},
    {"No custom objects.", "没有自定义对象。", "사용자 지정 오브젝트 없음.", "Nenhum objeto personalizado.",
     "Нет пользовательских объектов."},
    {"Other", "其他", "기타", "Outros", "Другое"},
    {"Default custom objects are already loaded.", "默认自定义对象已加载。", "기본 사용자 지정 오브젝트가 이미 있습니다.",
     "Objetos personalizados padrão já carregados.", "Объекты по умолчанию уже загружены."},
    {"Default custom objects loaded.", "已加载默认自定义对象。", "기본 사용자 지정 오브젝트를 불러왔습니다.",
     "Objetos personalizados padrão carregados.", "Объекты по умолчанию загружены."},
    {"Recommended icons restored.", "已恢复推荐图标。", "권장 아이콘이 복원되었습니다.", "Ícones recomendados restaurados.",
     "Рекомендуемые иконки восстановлены."},
    {"Update", "更新", "업데이트", "Atualizar", "Обновить"},
    {"Editing custom marker. Click atlas icon.", "正在编辑自定义标记。点击图集图标。",
     "사용자 지정 마커 편집 중. 아틀라스 아이콘을 클릭하세요.",
     "Editando marcador personalizado. Clique em um ícone do atlas.",
     "Редактирование маркера. Нажмите иконку в атласе."},
};

// Ties the row count to the enum: with 27 rows, EditingMarker must have the value 26, or the build
// stops. Only the count is compared, so two swapped rows still compile and show each other's
// wording. An enumerator added after EditingMarker goes unnoticed until this line names the new
// last one.
static_assert(std::size(kTexts) == static_cast<std::size_t>(MinimapText::EditingMarker) + 1);

}  // namespace

// The message picks the row and the step the column: value 3 with column 0 gives "Add", with
// column 4 "Добавить". The message is not range-checked, so it must be a real enumerator. The
// result is a separate string, so text already on display keeps its language until it is fetched
// again.
QString MinimapIconsText(MinimapText text, int languageStep) {
    // The step passes through Clamp before it indexes, since a row has only columns 0 to 4 and
    // neither subscript checks its bounds. Decoding as UTF-8 requires the literals to be compiled
    // as UTF-8 too, or the non-English columns come out garbled.
    return QString::fromUtf8(kTexts[static_cast<std::size_t>(text)][LanguageStep::Clamp(languageStep)]);
}

}  // namespace tw
