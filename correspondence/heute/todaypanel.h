#pragma once

#include "correspondence/heute/todayregeln.h"

#include <QFrame>
#include <QPoint>

class QLabel;
class QTableView;
class QToolButton;

// One panel of the today view: a caption bar that moves the panel and folds it, a grid below
// and a grip in the lower right corner that resizes it. After a move or a resize the grid is
// made 25 pixels narrower than the panel.
class TTodaypanel : public QFrame
{
    Q_OBJECT

public:
    TTodaypanel(const QString &name, const QString &caption, QTableView *gitter, QWidget *parent = nullptr);

    QTableView &gitter() const;
    bool eingeklappt() const;
    void setEingeklappt(bool eingeklappt);

    Panellage lage() const;
    void setLage(const Panellage &lage);

protected:
    bool eventFilter(QObject *objekt, QEvent *ereignis) override;
    void resizeEvent(QResizeEvent *ereignis) override;

private:
    void ausrichten();

    QTableView *m_gitter;
    QWidget *m_kopf;
    QToolButton *m_knopf;
    QWidget *m_griff;
    int m_volleHoehe = 0;
    bool m_eingeklappt = false;
    QPoint m_ziehStart;
    QRect m_rahmenStart;
};
