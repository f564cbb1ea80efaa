#pragma once

#include <QFrame>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace kalvero {
class IniFile;
}

// A panel with a caption bar that folds its content away. Its position,
// size and folded state can be kept in an ini file (section = owner window
// name followed by the panel name).
class KlappPanel : public QFrame
{
    Q_OBJECT

public:
    KlappPanel(const QString &name, const QString &caption, QWidget *parent = nullptr);

    QVBoxLayout *inhalt() const { return m_inhalt; }
    void setCaption(const QString &caption);
    QString caption() const;

    bool collapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed);

    void lageSpeichern(kalvero::IniFile &ini, const QString &fenstername) const;
    void lageLaden(const kalvero::IniFile &ini, const QString &fenstername);

private:
    QLabel *m_caption;
    QToolButton *m_knopf;
    QWidget *m_koerper;
    QVBoxLayout *m_inhalt;
    bool m_collapsed = false;
    int m_volleHoehe = 0;
};
