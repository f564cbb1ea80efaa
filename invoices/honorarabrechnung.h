#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>
#include <functional>

class QCheckBox;
class QTableView;
class TDatensatzleiste;
class TRechnung;

namespace kalvero::db {
class QueryDataset;
} // namespace kalvero::db

// ---- The fee billing, without the window ------------------------------------------------------
namespace honorarabrechnung {

// The activities (TerminArt 2) with their customer rates, those not billed yet unless alle.
QString listenSql(bool alle);
// The heading of an appointment's position: begin and end joined by " - ".
QString positionsueberschrift(const QDateTime &beginn, const QDateTime &ende);
// The description: the note, or "." when there is none.
QString positionsbeschreibung(const QString &notiz);
QString einKundeText();
QString keineAuswahlText();

} // namespace honorarabrechnung

// "Honorarabrechnung (Rechnungen erstellen)": the billable activities, and one invoice with one
// position per selected activity of one customer, made through an invoice window. The whole
// invoice and the billed marks are stored in one transaction: an error leaves nothing written.
class THonorarAbrechnung : public QWidget
{
    Q_OBJECT

public:
    explicit THonorarAbrechnung(QWidget *parent = nullptr);
    ~THonorarAbrechnung() override;

    void laden();
    // "für ausgewählte eine Rechnung erstellen"; the invoice window stays open on the new invoice.
    // False (with the message shown, nothing written) without a selection, for several
    // customers or when the invoice could not be stored.
    bool rechnungErstellen();
    // "ausgewählte auf abgerechnet setzen".
    bool abgerechnetSetzen();

    kalvero::db::QueryDataset &liste() const
    {
        return *m_liste;
    }
    QTableView &gitter() const
    {
        return *m_gitter;
    }
    QCheckBox &auchAbgerechnete() const
    {
        return *m_alle;
    }
    // The invoice window the billing drives (the main window's invoice command; a test may
    // replace it).
    std::function<TRechnung *()> rechnungsfenster;

protected:
    void showEvent(QShowEvent *ereignis) override;
    void closeEvent(QCloseEvent *ereignis) override;

private:
    struct Termin
    {
        QVariant bookmark;
        double referenz = 0;
        QDateTime beginn, ende;
        QString notiz;
        double stundensatz = 0;
        double stunden = 0;
    };
    QList<Termin> ausgewaehlteTermine();
    void rechnungSchreiben(TRechnung &fenster, const QList<Termin> &termine);

    kalvero::db::QueryDataset *m_liste;
    QTableView *m_gitter;
    QCheckBox *m_alle;
    TDatensatzleiste *m_leiste;
    bool m_angepasst = false;
};
