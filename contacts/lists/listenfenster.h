#pragma once

#include "platform/db/datasetmodel.h"

#include <QColor>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

namespace kalvero::db {
class Connection;
class Dataset;
} // namespace kalvero::db

class QAction;
class QMenu;
class QTableView;
class TDatensatzleiste;

// The pieces the contact lists share: the grid model with its cell colours and link columns,
// the tool bar of reports, Excel export, help and close, the grid's context menu with multiple
// selection, the hand-over to the mail merge and the opening of a contact.

// Colours of one cell; an unset colour keeps the grid's.
struct Listenzellfarbe
{
    std::optional<QColor> hintergrund;
    std::optional<QColor> text;
};

class Listenmodell : public kalvero::db::DatasetModel
{
    Q_OBJECT

public:
    using Zellfarbe = std::function<Listenzellfarbe(const Listenmodell &modell, const QModelIndex &index)>;
    Listenmodell(kalvero::db::Dataset *daten, QObject *parent);

    void setZellfarbe(Zellfarbe farbe);
    // Columns shown as links (underlined blue).
    void setLinks(const QStringList &felder);
    bool istLink(const QModelIndex &index) const;
    // Columns that stay read-only in an editable grid.
    void setNurLesen(const QStringList &felder);
    // Alternate rows in this colour (invalid: none).
    void setWechselfarbe(const QColor &farbe);

    QString feldname(const QModelIndex &index) const;
    QVariant zeilenwert(int zeile, const QString &feld) const;

    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    Zellfarbe m_zellfarbe;
    QStringList m_links;
    QStringList m_nurLesen;
    QColor m_wechselfarbe;
};

// The staff colour PFarbe behind the cells Personalnummer, PNachname and PVorname.
Listenzellfarbe mitarbeiterfarbe(const Listenmodell &modell, const QModelIndex &index);

// The tool bar's report commands (preview, print, PDF, designer), then "Bericht in Excel
// exportieren" with the proposed file name. vorbereiten fills the report context.
void berichtUndExport(TDatensatzleiste &leiste, QTableView &gitter, const QString &exportname,
    const std::function<bool()> &vorbereiten);
// "Serienbrief" ("Serienbrief erstellen") on a tool bar; the caller connects it.
QAction *serienbriefAktion(TDatensatzleiste &leiste);
// Help with its page and the close command at the end of a tool bar.
void hilfeUndSchliessen(TDatensatzleiste &leiste, QWidget &fenster, const QString &hilfeseite);

// The grid's context menu: "Mehrfachauswahl EIN/AUS" (text as given), "alle auswählen",
// "Auswahl aufheben", then the extra actions, then "Optimale Spaltenbreite" and "Tabellenspalten
// auswählen". Returns the multiple-selection switch.
QAction *auswahlmenue(QTableView &gitter, const QString &mehrfachText, const QList<QAction *> &weitere);

// The report context: the settings row in slot 1, the list in slot 2 and the optional third.
bool berichtskontextSetzen(
    const QString &berichtsname, kalvero::db::Dataset *liste, kalvero::db::Dataset *dritte = nullptr);

// The hand-over of the selected rows to the mail merge: refuses an empty selection, warns above
// 2000 rows, opens the mail-merge window when its command is enabled, replaces this
// workstation's recipients with the rows (the fields named; spalte maps a recipient field to
// the list's column), reports rows that could not be handed over and clears the selection.
// With einmalNach (a column of the list) only the first selected row of each value goes over,
// so a contact with several selected rows is one recipient. Returns the rows handed over.
int serienbriefErstellen(QTableView &gitter, const QStringList &felder,
    const std::function<QString(const QString &feld)> &spalte = {}, const QString &einmalNach = {});

// The lists live for the run while the main database may change: hands the data module's
// current connection to the datasets when it is another. False while there is none.
bool verbindungNachziehen(std::shared_ptr<kalvero::db::Connection> &verbindung,
    std::initializer_list<kalvero::db::Dataset *> daten);

// Opens the contact with this key in the contact window (tab "Kunden-Info" when kundenInfo).
void kontaktOeffnen(const QVariant &referenz, bool kundenInfo);
