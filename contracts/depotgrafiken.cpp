/*
 * Draws a contact's securities positions as bar or pie charts in windows of their own.
 * depotgrafikZeigen is the way in: it gathers either one entry per row of the position dataset or
 * SQL sums per group, and hands the list to the window class for the chosen kind. That constructor
 * turns the list into chart views through balken or kuchen and passes them to the base class,
 * which sets them side by side and prints them in the same order. The charts hold their own copy
 * of the figures, so later changes in the data show only in a newly opened window.
 */
#include "contracts/depotgrafiken.h"

#include "contacts/kontakte.h"
#include "contacts/kontakte_laden.h"
#include "core/common/gf.h"
#include "core/datamodule/dm2.h"
#include "core/organisation/datensatzleiste.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLegendMarker>
#include <QLocale>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrintDialog>
#include <QPrinter>
#include <QRandomGenerator>
#include <QToolBar>
#include <QValueAxis>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Takes every row the dataset delivers without filtering, so the dataset itself decides which
// positions count. The loop moves the dataset's own cursor, which ends on the first row; an
// inactive dataset is not touched and gives an empty list.
QList<Depotwert> depotwerteAus(kalvero::db::Dataset &positionen)
{
    QList<Depotwert> werte;
    if (!positionen.active())
        return werte;
    for (positionen.first(); !positionen.eof(); positionen.next())
        werte.append({ positionen.value(u"Bezeichnung"_s).toString(), positionen.value(u"Kaufbetrag"_s).toDouble(),
            positionen.value(u"Bewertung"_s).toDouble(), positionen.value(u"Erfolg"_s).toDouble() });
    positionen.first();
    return werte;
}

QList<Depotwert> depotgruppen(kalvero::db::Connection &db, const QString &spalte, double referenz, const QString &depotname)
{
    // Decides two things that must stay in step: whether :depot is bound and whether the SQL
    // contains the condition using it.
    const bool alle = depotname.isEmpty() || depotname == Kontaktlader::alleDepotwerte();
    QVariantMap parameter { { u"r"_s, referenz } };
    if (!alle)
        parameter.insert(u"depot"_s, depotname);
    // A column name cannot be bound as a parameter, so it is quoted into the text, where each %1
    // takes the same name. Sold positions carry a Verkaufdatum and drop out of the sums.
    QSqlQuery zeilen = db.exec(u"SELECT %1, SUM(Kaufbetrag) AS SummeKaufbetrag, SUM(Bewertung) AS SummeBewertung"
                               " FROM depot WHERE Referenz = :r AND Verkaufdatum IS NULL%2 GROUP BY %1 ORDER BY %1"_s.arg(
                                   db.quoteIdentifier(spalte), alle ? QString() : u" AND DepotName = :depot"_s),
        parameter);
    QList<Depotwert> gruppen;
    // Positions with NULL in the column form one group, shown as "(ohne)". erfolg stays 0 because
    // the query does not sum it.
    while (zeilen.next())
        gruppen.append({ zeilen.value(0).isNull() ? u"(ohne)"_s : zeilen.value(0).toString(), zeilen.value(1).toDouble(),
            zeilen.value(2).toDouble(), 0 });
    return gruppen;
}

QColor scheibenfarbe(const QString &gruppe)
{
    static QHash<QString, QColor> farben;
    auto it = farben.find(gruppe);
    if (it == farben.end()) {
        // bounded(256) yields 0 to 255, the range of a colour channel. The static hash also gives
        // a group the same colour in both pies of one window.
        QRandomGenerator *zufall = QRandomGenerator::global();
        it = farben.insert(gruppe, QColor(zufall->bounded(256), zufall->bounded(256), zufall->bounded(256)));
    }
    return *it;
}

namespace {

QChartView *ansicht(QChart *diagramm)
{
    diagramm->setAnimationOptions(QChart::NoAnimation);
    auto *sicht = new QChartView(diagramm);
    sicht->setRenderHint(QPainter::Antialiasing);
    sicht->setMinimumSize(480, 360);
    return sicht;
}

QChartView *balken(const QString &titel, const QList<Depotwert> &werte, bool mitKaufbetrag)
{
    auto *diagramm = new QChart;
    diagramm->setTitle(titel);
    auto *reihen = new QBarSeries;
    QStringList namen;
    auto *kauf = new QBarSet(u"Kaufbetrag"_s);
    auto *erfolg = new QBarSet(u"Erfolg"_s);
    for (const Depotwert &wert : werte) {
        // Each position gets its own bar pair, also when two have the same name.
        QString name = wert.name;
        // Three positions named "A" become "A", "A (2)" and "A (3)". The category axis ignores
        // duplicate labels, so without the suffix there would be fewer categories than bars and
        // the later names would slip to the wrong bars.
        for (int n = 2; namen.contains(name); ++n)
            name = u"%1 (%2)"_s.arg(wert.name).arg(n);
        namen << name;
        *kauf << wert.kaufbetrag;
        *erfolg << wert.erfolg;
    }
    // The series owns a bar set only once it is appended, so the unused one has to be deleted
    // here.
    if (mitKaufbetrag)
        reihen->append(kauf);
    else
        delete kauf;
    reihen->append(erfolg);
    reihen->setLabelsVisible(true);
    reihen->setLabelsFormat(u"@value"_s);
    diagramm->addSeries(reihen);
    auto *x = new QBarCategoryAxis;
    x->append(namen);
    x->setLabelsAngle(-45);
    // The axis must belong to the chart before the series can attach to it; the same order holds
    // for the value axis below.
    diagramm->addAxis(x, Qt::AlignBottom);
    reihen->attachAxis(x);
    auto *y = new QValueAxis;
    y->setTitleText(u"in EUR"_s);
    y->setLabelFormat(u"%.0f"_s);
    diagramm->addAxis(y, Qt::AlignLeft);
    reihen->attachAxis(y);
    return ansicht(diagramm);
}

QChartView *kuchen(const QString &titel, const QList<std::pair<QString, double>> &scheiben, bool mitName)
{
    auto *diagramm = new QChart;
    diagramm->setTitle(titel);
    auto *reihe = new QPieSeries;
    for (const auto &[name, wert] : scheiben) {
        QPieSlice *scheibe = reihe->append(name, wert);
        scheibe->setColor(scheibenfarbe(name));
    }
    const QLocale deutsch(QLocale::German);
    QStringList prozente;
    // A second pass is needed because a slice's percentage depends on the sum of all slices:
    // values 30 and 10 give "75,00 %" and "25,00 %" only after both are in the series.
    for (QPieSlice *scheibe : reihe->slices()) {
        prozente << deutsch.toString(scheibe->percentage() * 100.0, 'f', 2) + u" %"_s;
        scheibe->setLabel(prozente.last());
        scheibe->setLabelVisible(true);
    }
    diagramm->addSeries(reihe);
    diagramm->legend()->setAlignment(Qt::AlignRight);
    // The marks carry the share; the legend names the slice (with the group's share).
    int i = 0;
    // The legend markers exist only after addSeries and follow the slice order, so i fits scheiben
    // and prozente alike. The name comes from scheiben because the slices' own labels now hold the
    // percentages.
    for (QLegendMarker *marke : diagramm->legend()->markers(reihe)) {
        marke->setLabel(mitName ? scheiben.value(i).first + u" "_s + prozente.value(i) : scheiben.value(i).first);
        ++i;
    }
    return ansicht(diagramm);
}

// The member pointer selects the figure to plot, so one list of entries can feed a pie of purchase
// amounts and another of valuations.
QList<std::pair<QString, double>> scheiben(const QList<Depotwert> &werte, double Depotwert::*wert)
{
    QList<std::pair<QString, double>> liste;
    for (const Depotwert &w : werte)
        liste.append({ w.name, w.*wert });
    return liste;
}

} // namespace

// Qt::Window makes this a top-level window even with a parent. Closing it deletes it, so a pointer
// kept from depotgrafikZeigen must not be used after that.
TDepotgrafik::TDepotgrafik(const QString &name, const QString &titel, const QString &hilfeseite, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_diagramme(new QHBoxLayout)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(name);
    setWindowTitle(titel);
    auto *spalte = new QVBoxLayout(this);
    auto *leiste = new QToolBar;
    leiste->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(leiste->addAction(u"Drucken"_s), &QAction::triggered, this, &TDepotgrafik::drucken);
    connect(leiste->addAction(u"Schließen"_s), &QAction::triggered, this, &QWidget::close);
    connect(leiste->addAction(u"Hilfe"_s), &QAction::triggered, this, [hilfeseite] {
        if (GF)
            GF->hilfeaufruf(hilfeseite);
    });
    spalte->addWidget(leiste);
    spalte->addLayout(m_diagramme, 1);
    resize(1000, 640);
}

void TDepotgrafik::ansichtHinzufuegen(QChartView *ansicht)
{
    m_ansichten.append(ansicht);
    m_diagramme->addWidget(ansicht);
}

void TDepotgrafik::drucken()
{
    QPrinter drucker(QPrinter::HighResolution);
    drucker.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&drucker, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter maler(&drucker);
    const QRect seite = maler.viewport();
    // Each view gets an equal strip of the page: with two views on 6000 pixels, each is 3000 wide
    // and the second starts at x = 3000. The lower bound of 1 avoids a division by zero when there
    // are no views.
    const int breite = seite.width() / std::max<qsizetype>(1, m_ansichten.size());
    for (int i = 0; i < m_ansichten.size(); ++i)
        m_ansichten[i]->render(&maler, QRectF(i * breite, 0, breite, seite.height()));
}

TDepotwertentwicklung::TDepotwertentwicklung(const QList<Depotwert> &werte, QWidget *parent)
    : TDepotgrafik(u"Depotwertentwicklung"_s, u"Depotwertentwicklung"_s, u"Depotwertentwicklung.htm"_s, parent)
{
    ansichtHinzufuegen(balken(u"Entwicklung der Depotwerte"_s, werte, true));
}

TDepotwertentwicklungErfolg::TDepotwertentwicklungErfolg(const QList<Depotwert> &werte, QWidget *parent)
    : TDepotgrafik(u"DepotwertentwicklungErfolg"_s, u"DepotwertentwicklungErfolg"_s, u"Depotwertentwicklung2.htm"_s,
          parent)
{
    ansichtHinzufuegen(balken(u"Entwicklung der Depotwerte"_s, werte, false));
}

TKuchenDepot::TKuchenDepot(const QList<Depotwert> &werte, QWidget *parent)
    : TDepotgrafik(u"KuchenDepot"_s, u"Kuchengrafik Depot"_s, u"Kuchendepot.htm"_s, parent)
{
    ansichtHinzufuegen(kuchen(u"Depotbestand - bewertet"_s, scheiben(werte, &Depotwert::bewertung), false));
}

TDepotBranchen::TDepotBranchen(const QList<Depotwert> &gruppen, QWidget *parent)
    : TDepotgrafik(u"DepotBranchen"_s, u"DepotBranchen"_s, u"DepotBranchen.htm"_s, parent)
{
    // The order of this list decides which pie is which: the titles set below go by index, so view
    // 0 must be Kaufbetrag and view 1 Bewertung.
    for (double Depotwert::*wert : { &Depotwert::kaufbetrag, &Depotwert::bewertung })
        ansichtHinzufuegen(kuchen(u"Depotbestand - nach Branchen"_s, scheiben(gruppen, wert), true));
    ansichten()[0]->chart()->setTitle(u"Depotbestand - nach Branchen: Kaufbetrag"_s);
    ansichten()[1]->chart()->setTitle(u"Depotbestand - nach Branchen: Bewertung"_s);
}

TDepotRisiko::TDepotRisiko(const QList<Depotwert> &gruppen, QWidget *parent)
    : TDepotgrafik(u"DepotRisiko"_s, u"DepotRisiko"_s, u"DepotRisiko.htm"_s, parent)
{
    for (double Depotwert::*wert : { &Depotwert::kaufbetrag, &Depotwert::bewertung })
        ansichtHinzufuegen(kuchen(u"Depotbestand - nach Risikoklassen"_s, scheiben(gruppen, wert), true));
    ansichten()[0]->chart()->setTitle(u"Depotbestand - nach Risikoklassen: Kaufbetrag"_s);
    ansichten()[1]->chart()->setTitle(u"Depotbestand - nach Risikoklassen: Bewertung"_s);
}

// Kinds up to 2 chart single positions, 3 groups by Branche and any higher number by RisikoKlasse.
// The result stays nullptr if the work inside ausfuehren creates no window.
TDepotgrafik *depotgrafikZeigen(int art, QWidget *besitzer)
{
    TDepotgrafik *fenster = nullptr;
    TDatensatzleiste::ausfuehren([&] {
        if (art <= 2) {
            const QList<Depotwert> werte = depotwerteAus(*DM2->tabledepotwert);
            if (art == 0)
                fenster = new TDepotwertentwicklung(werte, besitzer);
            else if (art == 1)
                fenster = new TDepotwertentwicklungErfolg(werte, besitzer);
            else
                fenster = new TKuchenDepot(werte, besitzer);
            return;
        }
        // Without an active master dataset the reference is 0. Without a contact window the
        // account name is empty, which depotgruppen takes as all accounts.
        const double referenz = DM2->tablestamm->active() ? DM2->tablestamm->value(u"Referenz"_s).toDouble() : 0;
        const QString depot = Kontakte ? Kontakte->auswahldepotname->currentText() : QString();
        const QList<Depotwert> gruppen = depotgruppen(
            *DM2->ADOConnection1, art == 3 ? u"Branche"_s : u"RisikoKlasse"_s, referenz, depot);
        if (art == 3)
            fenster = new TDepotBranchen(gruppen, besitzer);
        else
            fenster = new TDepotRisiko(gruppen, besitzer);
    });
    if (fenster)
        fenster->show();
    return fenster;
}
