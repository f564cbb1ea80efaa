#include "core/common/translation.h"

#include "core/common/fensterlage.h"
#include "core/common/gitterlayout.h"
#include "core/common/messagesink.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/errors.h"
#include "platform/ini/inifile.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTableView>

namespace {

using namespace fensterlook;

const QString lookName = QStringLiteral("kalvero_fensterlook");
const QString bindungName = QStringLiteral("kalvero_gitterbindung");

QString fenstername(const QWidget &fenster)
{
    return fenster.objectName().isEmpty() ? QString::fromLatin1(fenster.metaObject()->className())
                                          : fenster.objectName();
}

// Widgets without a font of their own take the window's; only a font set in the
// design needs its family changed.
void schriftArial(QWidget &widget)
{
    if (!widget.testAttribute(Qt::WA_SetFont) || widget.font().family() == schrift)
        return;
    QFont font = widget.font();
    font.setFamily(schrift);
    widget.setFont(font);
}

void labelLook(QLabel &label)
{
    schriftArial(label);
    const QColor jetzt = label.palette().color(QPalette::WindowText);
    if (jetzt != QColor(Qt::black) && jetzt != QApplication::palette(&label).color(QPalette::WindowText))
        return;
    QPalette palette = label.palette();
    // A disabled label keeps the style's grey.
    palette.setColor(QPalette::Active, QPalette::WindowText, QColor(labelfarbe));
    palette.setColor(QPalette::Inactive, QPalette::WindowText, QColor(labelfarbe));
    label.setPalette(palette);
}

bool hatKontextmenue(const QTableView &gitter)
{
    return gitter.contextMenuPolicy() == Qt::CustomContextMenu
        || (gitter.contextMenuPolicy() == Qt::ActionsContextMenu && !gitter.actions().isEmpty());
}

void gitterLook(QTableView &gitter)
{
    QFont font = gitter.font();
    font.setFamily(schrift);
    font.setPointSize(gitterSchriftgroesse);
    gitter.setFont(font);
    QHeaderView *kopf = gitter.horizontalHeader();
    kopf->setFont(font);

    const bool menue = hatKontextmenue(gitter);
    gitter.setToolTip(menue ? kontextmenueHinweis : QString());
    QPalette palette = kopf->palette();
    palette.setColor(QPalette::ButtonText, menue ? QColor(titelfarbeMitKontextmenue) : QColor(Qt::black));
    kopf->setPalette(palette);

    const QString linien
        = QStringLiteral("QTableView { gridline-color: %1; }").arg(QColor(gitterlinienfarbe).name());
    if (!gitter.styleSheet().contains(linien))
        gitter.setStyleSheet(gitter.styleSheet() + linien);
}

// The fields in which Enter moves the focus on. Line edits inside spin and lookup
// boxes are left out: their box sees the key and moves the focus once.
bool enterFeld(const QWidget &widget)
{
    if (qobject_cast<const QLineEdit *>(&widget))
        return !qobject_cast<const QAbstractSpinBox *>(widget.parentWidget())
            && !qobject_cast<const QComboBox *>(widget.parentWidget());
    return qobject_cast<const QAbstractSpinBox *>(&widget) || qobject_cast<const QCheckBox *>(&widget)
        || qobject_cast<const QComboBox *>(&widget) || qobject_cast<const QListView *>(&widget);
}

// Edit fields, lookup boxes and panels; text editors keep the font their design gives them.
bool eingabeSchrift(const QWidget &widget)
{
    return qobject_cast<const QLineEdit *>(&widget) || qobject_cast<const QAbstractSpinBox *>(&widget)
        || qobject_cast<const QComboBox *>(&widget) || qobject_cast<const QGroupBox *>(&widget)
        || (qobject_cast<const QFrame *>(&widget) && !qobject_cast<const QAbstractScrollArea *>(&widget));
}

// Keeps one grid's layout: loaded from the grid-layout ini, taken again before the
// model resets (a requery rebuilds the grid's columns) and put back after it.
class GitterBindung : public QObject
{
public:
    GitterBindung(QTableView &gitter, QString abschnitt)
        : QObject(&gitter)
        , m_gitter(gitter)
        , m_abschnitt(std::move(abschnitt))
    {
        setObjectName(bindungName);
        QHeaderView *kopf = gitter.horizontalHeader();
        kopf->setSectionsClickable(true);
        kopf->setSortIndicatorShown(true);
        // No sort indicator until the user sorts: the dataset keeps its own order.
        kopf->setSortIndicator(-1, Qt::AscendingOrder);
        connect(kopf, &QHeaderView::sectionClicked, this, [this](int spalte) {
            if (m_gitter.model() && !m_gitter.property(eigeneSortierung).toBool())
                wwgridsortier(m_gitter, spaltenfeld(*m_gitter.model(), spalte));
        });
    }

    void laden(const kalvero::IniFile &ini)
    {
        modellVerfolgen();
        m_layout = Gitterlayout::ausText(ini.readString(m_abschnitt, gitterlayoutSchluessel()));
        anwenden();
    }

    void speichern(kalvero::IniFile &ini)
    {
        if (!merken())
            return;
        ini.writeString(m_abschnitt, gitterlayoutSchluessel(), m_layout.text());
    }

private:
    // A grid without columns (its dataset closed or gone) has no layout worth keeping.
    bool merken()
    {
        Gitterlayout jetzt = Gitterlayout::vonGitter(m_gitter);
        if (jetzt.leer())
            return false;
        m_layout = std::move(jetzt);
        return true;
    }

    void anwenden()
    {
        if (!m_layout.leer())
            m_layout.anwenden(m_gitter);
    }

    void modellVerfolgen()
    {
        QAbstractItemModel *model = m_gitter.model();
        if (model == m_model)
            return;
        for (const auto &verbindung : std::as_const(m_verbindungen))
            disconnect(verbindung);
        m_verbindungen.clear();
        m_model = model;
        if (!model)
            return;
        m_verbindungen << connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { merken(); })
                       << connect(model, &QAbstractItemModel::modelReset, this, [this] { anwenden(); })
                       << connect(
                              model, &QAbstractItemModel::columnsAboutToBeRemoved, this, [this] { merken(); })
                       << connect(model, &QAbstractItemModel::columnsInserted, this, [this] { anwenden(); });
    }

    QTableView &m_gitter;
    QString m_abschnitt;
    Gitterlayout m_layout;
    QPointer<QAbstractItemModel> m_model;
    QList<QMetaObject::Connection> m_verbindungen;
};

// Watches one window: loads its grid layouts when it is shown, saves them and the
// window's size and position when it is hidden, and turns Enter into a focus move.
class Fensterlook : public QObject
{
public:
    Fensterlook(QWidget &fenster, Fensterdateien dateien)
        : QObject(&fenster)
        , m_fenster(fenster)
        , m_dateien(std::move(dateien))
    {
        setObjectName(lookName);
        fenster.installEventFilter(this);
    }

    void gitterBinden(QTableView &gitter)
    {
        if (gitter.objectName().isEmpty()
            || gitter.findChild<QObject *>(bindungName, Qt::FindDirectChildrenOnly))
            return;
        m_gitter.append(
            new GitterBindung(gitter, gitterabschnitt(fenstername(m_fenster), gitter.objectName())));
    }

    void enterBeobachten(QWidget &feld)
    {
        feld.installEventFilter(this);
    }

    void gitterLaden()
    {
        const kalvero::IniFile ini(m_dateien.gitterIni);
        for (const auto &bindung : std::as_const(m_gitter))
            if (bindung)
                bindung->laden(ini);
    }

    void lageLaden()
    {
        fensterlageLaden(m_fenster, m_dateien.fensterIni, fenstername(m_fenster));
    }

protected:
    bool eventFilter(QObject *objekt, QEvent *ereignis) override
    {
        if (objekt == &m_fenster) {
            if (ereignis->type() == QEvent::Show) {
                anBildschirmAnpassen(m_fenster);
                // After the window's own show handler, which may still open the grids' datasets
                // and fill its fields (the content may need more room then).
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        anBildschirmAnpassen(m_fenster);
                        gitterLaden();
                    },
                    Qt::QueuedConnection);
            } else if (ereignis->type() == QEvent::Hide && !ereignis->spontaneous())
                speichern();
            return false;
        }
        if (ereignis->type() == QEvent::KeyPress) {
            const int taste = static_cast<QKeyEvent *>(ereignis)->key();
            if (taste == Qt::Key_Return || taste == Qt::Key_Enter)
                // Once the key has done its work (a dialog's default button).
                QMetaObject::invokeMethod(
                    this, [feld = QPointer<QWidget>(qobject_cast<QWidget *>(objekt))] { weiter(feld); },
                    Qt::QueuedConnection);
        }
        return false;
    }

private:
    // Moves the focus from a field that still has it to the next control of the tab
    // order. A Tab key would not do: a date box takes it to move between its parts.
    static void weiter(const QPointer<QWidget> &feld)
    {
        if (!feld || !feld->hasFocus())
            return;
        for (QWidget *w = feld->nextInFocusChain(); w && w != feld; w = w->nextInFocusChain()) {
            QWidget *ziel = w;
            while (ziel->focusProxy())
                ziel = ziel->focusProxy();
            if (ziel == feld || feld->isAncestorOf(ziel) || ziel->window() != feld->window())
                continue;
            if (ziel->isEnabled() && ziel->isVisible() && (ziel->focusPolicy() & Qt::TabFocus)) {
                ziel->setFocus(Qt::TabFocusReason);
                return;
            }
        }
    }

    // A file that cannot be written keeps the previous layout; the window closes anyway.
    void speichern()
    {
        try {
            kalvero::IniFile ini(m_dateien.gitterIni);
            for (const auto &bindung : std::as_const(m_gitter))
                if (bindung)
                    bindung->speichern(ini);
            fensterlageSpeichern(m_fenster, m_dateien.fensterIni, fenstername(m_fenster));
        } catch (const kalvero::Error &) { }
    }

    QWidget &m_fenster;
    Fensterdateien m_dateien;
    QList<QPointer<GitterBindung>> m_gitter;
};

void sortiermarkeSetzen(QTableView &gitter, const kalvero::db::DatasetModel &model, const QString &sortierung)
{
    const QString erstes = sortierung.section(u',', 0, 0).trimmed();
    const QString feld = erstes.section(u' ', 0, 0);
    const bool absteigend
        = erstes.section(u' ', 1, 1).compare(QStringLiteral("DESC"), Qt::CaseInsensitive) == 0;
    gitter.horizontalHeader()->setSortIndicator(
        model.columnOf(feld), absteigend ? Qt::DescendingOrder : Qt::AscendingOrder);
}

} // namespace

void translation(QWidget &fenster, const Fensterdateien &dateien)
{
    QFont font = fenster.font();
    font.setFamily(schrift);
    fenster.setFont(font);

    auto *look
        = dynamic_cast<Fensterlook *>(fenster.findChild<QObject *>(lookName, Qt::FindDirectChildrenOnly));
    if (!look)
        look = new Fensterlook(fenster, dateien);

    const QList<QWidget *> kinder = fenster.findChildren<QWidget *>();
    for (auto it = kinder.crbegin(); it != kinder.crend(); ++it) {
        QWidget &widget = **it;
        // Pop-ups and child windows are windows of their own with their own look.
        if (widget.window() != &fenster)
            continue;
        if (auto *label = qobject_cast<QLabel *>(&widget))
            labelLook(*label);
        else if (auto *gitter = qobject_cast<QTableView *>(&widget)) {
            gitterLook(*gitter);
            look->gitterBinden(*gitter);
        } else if (eingabeSchrift(widget))
            schriftArial(widget);
        if (enterFeld(widget))
            look->enterBeobachten(widget);
    }
    look->lageLaden();
    if (fenster.isVisible())
        look->gitterLaden();
}

QString naechsteSortierung(const QString &aktuell, const QString &feld, bool anhaengen)
{
    if (anhaengen)
        return aktuell.trimmed().isEmpty() ? feld : aktuell + QStringLiteral(", ") + feld;
    if (aktuell.trimmed().compare(feld, Qt::CaseInsensitive) == 0)
        return feld + QStringLiteral(" DESC");
    return feld;
}

void wwgridsortier(QTableView &gitter, const QString &feld)
{
    auto *model = qobject_cast<kalvero::db::DatasetModel *>(gitter.model());
    if (!model || !model->dataset() || feld.isEmpty())
        return;
    kalvero::db::Dataset &daten = *model->dataset();
    const kalvero::db::Field *spalte = daten.findField(feld);
    // A calculated field exists only in the program; the database cannot sort by it.
    if (!spalte || spalte->calculated())
        return;
    const bool anhaengen = QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
    try {
        daten.setSort(naechsteSortierung(daten.sort(), spalte->name(), anhaengen));
    } catch (const kalvero::db::Abort &) {
        return;
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
        return;
    }
    sortiermarkeSetzen(gitter, *model, daten.sort());
}
