/*
 * Holds the window's texts and the tier names as constant tables and looks them up by row and
 * language column. The enum value is the row number and the language step is the column, so the
 * order of rows and columns must match the enums and the step numbering. The strings are UTF-8 and
 * become a new QString on each call; nothing is cached or changed.
 */
#include "beasts/BeastsTexts.h"

#include "common/texts/LanguageStep.h"

#include <array>

namespace tw {

namespace {

using Row = std::array<const char*, 5>;

// In the order of BeastText: English, Chinese, Korean, Portuguese, Russian.
constexpr Row kTexts[] = {
    {"Beasts Config", "野兽设置", "야수 설정", "Config. de feras", "Настройки зверей"},
    {"Reset", "重置", "초기화", "Redefinir", "Сброс"},
    {"Save as...", "另存为...", "다른 이름 저장...", "Salvar como...", "Сохранить как..."},
    {"Load", "加载", "불러오기", "Carregar", "Загрузить"},
    {"Save", "保存", "저장", "Salvar", "Сохранить"},
    {"Are you sure ?", "确定吗？", "확실합니까?", "Tem certeza?", "Вы уверены?"},
    {"Confirm", "确认", "확인", "Confirmar", "Подтвердить"},
    {"On", "开", "켬", "Ligado", "Вкл"},
    {"Up", "上", "위", "Subir", "Вверх"},
    {"Down", "下", "아래", "Descer", "Вниз"},
    {"No color", "无颜色", "색상 없음", "Sem cor", "Без цвета"},
    {"Pick color", "选择颜色", "색상 선택", "Escolher cor", "Выбрать цвет"},
    {"Choose beast color", "选择野兽颜色", "야수 색상을 선택하세요", "Escolha a cor da fera", "Выберите цвет зверя"},
    {"Custom beasts", "自定义野兽", "사용자 지정 야수", "Feras personalizadas", "Пользовательские звери"},
    {"Display name", "显示名称", "표시 이름", "Nome exibido", "Отображаемое имя"},
    {"Search or paste .ot path(s)", "搜索或粘贴 .ot 路径", ".ot 경로 검색 또는 붙여넣기", "Pesquisar ou colar caminho(s) .ot",
     "Поиск или вставка путей .ot"},
    {"Add", "添加", "추가", "Adicionar", "Добавить"},
    {"Save Beasts profile", "保存野兽配置", "야수 프로필 저장", "Salvar perfil de feras", "Сохранить профиль зверей"},
    {"Profile name", "配置名称", "프로필 이름", "Nome do perfil", "Имя профиля"},
    {"Enter profile name", "输入配置名称", "프로필 이름 입력", "Digite o nome do perfil", "Введите имя профиля"},
    {"Existing profiles", "现有配置", "기존 프로필", "Perfis existentes", "Существующие профили"},
    {"Cancel", "取消", "취소", "Cancelar", "Отмена"},
    {"Profile '{0}' already exists. Overwrite ?", "配置 '{0}' 已存在。要覆盖吗？", "프로필 '{0}'이 이미 있습니다. 덮어쓸까요?",
     "O perfil '{0}' ja existe. Substituir?", "Профиль '{0}' уже существует. Перезаписать?"},
    {"Beasts profile saved.", "野兽配置已保存。", "야수 프로필이 저장되었습니다.", "Perfil de feras salvo.", "Профиль зверей сохранен."},
    {"Done", "完成", "완료", "Concluido", "Готово"},
    {"Save failed", "保存失败", "저장 실패", "Falha ao salvar", "Ошибка сохранения"},
    {"Load Beasts profile", "加载野兽配置", "야수 프로필 불러오기", "Carregar perfil de feras", "Загрузить профиль зверей"},
    {"There is no Beasts profile yet.", "还没有野兽配置。", "아직 야수 프로필이 없습니다.", "Ainda nao ha perfil de feras.",
     "Профилей зверей пока нет."},
    {"Beasts profile loaded.", "野兽配置已加载。", "야수 프로필을 불러왔습니다.", "Perfil de feras carregado.", "Профиль зверей загружен."},
    {"Profile could not be loaded.", "无法加载配置。", "프로필을 불러올 수 없습니다.", "Nao foi possivel carregar o perfil.",
     "Не удалось загрузить профиль."},
    {"Load failed", "加载失败", "불러오기 실패", "Falha ao carregar", "Ошибка загрузки"},
};

// In tier order: Red, Magenta, Lime, Black, Crimson, Cyan, White, Yellow.
constexpr Row kTierNames[] = {
    {"Red aura/flames", "红色光环/火焰", "빨간 오라/불꽃", "Aura/chamas vermelhas", "Красная аура/пламя"},
    {"Magenta aura/flames", "洋红光环/火焰", "마젠타 오라/불꽃", "Aura/chamas magenta", "Маджента аура/пламя"},
    {"Lime green aura/flames", "青柠绿色光环/火焰", "라임 그린 오라/불꽃", "Aura/chamas verde limao", "Лаймово-зеленая аура/пламя"},
    {"Black aura/flames", "黑色光环/火焰", "검정 오라/불꽃", "Aura/chamas pretas", "Черная аура/пламя"},
    {"Crimson aura/flames", "深红光环/火焰", "크림슨 오라/불꽃", "Aura/chamas carmesim", "Багровая аура/пламя"},
    {"Cyan aura/flames", "青色光环/火焰", "시안 오라/불꽃", "Aura/chamas ciano", "Циановая аура/пламя"},
    {"White aura/flames", "白色光环/火焰", "흰색 오라/불꽃", "Aura/chamas brancas", "Белая аура/пламя"},
    {"Yellow/gold aura/flames", "黄/金色光环/火焰", "노랑/골드 오라/불꽃", "Aura/chamas amarelo/dourado", "Желто-золотая аура/пламя"},
};

// Thirty-one rows match LoadFailed = 30, so this stops the build when a text is added on one side
// only. It compares counts, not order: two swapped rows still compile and show the wrong text.
// LoadFailed must stay the last enumerator, or this line must name the new last one. The tier
// names have no such check, so a new tier needs its row added by hand.
static_assert(std::size(kTexts) == static_cast<std::size_t>(BeastText::LoadFailed) + 1);

}  // namespace

// The text value is not checked, so it must be a real enumerator. The step is clamped because it
// indexes the five columns directly. Texts with "{0}" are returned with the mark still in them,
// for the caller to fill in.
QString BeastsText(BeastText text, int languageStep) {
    return QString::fromUtf8(kTexts[static_cast<std::size_t>(text)][LanguageStep::Clamp(languageStep)]);
}

QString GetTierDisplayName(BeastTier tier, int languageStep) {
    // A value outside the enum has no row, so its number is shown instead: 9 gives "9". A defined
    // tier picks its row directly; row 4 with step 0 gives "Crimson aura/flames".
    if (!IsDefinedTier(tier)) return QString::number(static_cast<int>(tier));
    return QString::fromUtf8(kTierNames[static_cast<std::size_t>(tier)][LanguageStep::Clamp(languageStep)]);
}

}  // namespace tw
