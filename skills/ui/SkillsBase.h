// The base of the skills panels: rows of a label panel (icon and name)
// followed by a radio panel ("_n", "_d", "_p") in the columns that
// ContainerNames names; the set-all menu on a pointer context request; a
// search box shown with Ctrl+F and hidden with Escape on the panel's window,
// filtering rows 200 ms after typing stops. It stores nothing. A hidden panel
// leaves its window's keys alone. UI thread only.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "skills/SkillsTranslations.h"

class QContextMenuEvent;
class QLabel;
class QLineEdit;

namespace tw {

class SkillsBase : public QWidget {
    Q_OBJECT
public:
    struct SkillRow {
        QWidget* RowPanel = nullptr;
        QWidget* RadioPanel = nullptr;  // none when the next child is no radio panel
        QLabel* NameText = nullptr;
    };

    static constexpr int TotalSkillsLanguages = SkillsLanguage::TotalSkillsLanguages;
    static constexpr int SearchDebounceMs = 200;

    explicit SkillsBase(QWidget* parent = nullptr);
    ~SkillsBase() override;

    virtual QStringList ContainerNames() const = 0;

    static void SetSkillsLanguageStep(int step);
    static int SkillsLanguageStep();
    static const SkillsTranslations& GetSkillsTranslations();

    // Depth first, pre-order, the control itself excluded: a plain container
    // widget yields its children, a scroll area its content; anything else
    // (a frame, a button, a label) has no descendants.
    static std::vector<QWidget*> Descendants(QWidget* control);
    std::vector<SkillRow> GetAllSkillRows() const;

    // Called last by a derived constructor, once the named controls exist.
    void InitializeSkillsBase();

    // The derived layout's scroll area routes its context requests here.
    void SkillsPanel_ContextRequested(QWidget* sender, QContextMenuEvent* event);
    void ShowSkillsContextMenu(QWidget* target, QPoint point);
    void CloseSkillsContextMenu();
    QFrame* SkillsContextMenu() const { return menu_; }

    // Checks every radio button of the columns whose name ends with `suffix`, ignoring case.
    void SetAllSkillsState(const QString& suffix);

    void ShowSearchBox();
    void HideSearchBox();
    void PerformSearch(const QString& text);
    void ShowAllSkillRows();
    void BringIntoViewBelowOverlay(QWidget* target);
    bool SearchPending() const { return searchDebounce_.isActive(); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <typename T>
    T* Named(const QString& name) const {
        return findChild<T*>(name);
    }
    bool Window_KeyDown(QKeyEvent* event);
    bool SearchBox_KeyDown(QKeyEvent* event);
    void SearchBox_TextChanged();
    void OnPointerPressed(QWidget* source);
    void Detach();

    QPointer<QLineEdit> searchBox_;
    QPointer<QFrame> menu_;
    QPointer<QWidget> attachedWindow_;
    QTimer searchDebounce_;
    bool initialised_ = false;
};

}  // namespace tw
