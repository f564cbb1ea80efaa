#pragma once

#include "correspondence/scan/scanablage.h"
#include "platform/scan/sanescanner.h"

#include <QHash>
#include <QVariantMap>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QAction;
class Scanauftrag;

namespace kalvero::report {
struct PreparedReport;
}

// The scan window "ScanToPDF": scans up to ten pages, one at a time, from the chosen scanner,
// shows and mirrors them and files them in the shown contact's archive folder as one PDF
// (report "PDFmehrseitig") or as a JPEG of the shown page. The read loop runs in a worker
// thread; the window stays usable while the scanner works.
class TScanToPDF : public QWidget
{
    Q_OBJECT
public:
    // zielordner gives the archive folder of the contact the scan is for; empty while no
    // contact with an archive folder is shown.
    explicit TScanToPDF(std::function<QString()> zielordner, QWidget *parent = nullptr);
    ~TScanToPDF() override;
    void setZielordner(std::function<QString()> zielordner);

    // The toolbar's commands and the page buttons.
    void ScanStarten();
    void PDFExportieren();
    void JPGSpeichern();
    void BerichtsVorschau();
    void BerichtsBearbeitung();
    void Spiegeln(bool horizontal);
    void SeiteZeigen(int seite);
    void OptionenZeigen();

    int seitenzahl() const
    {
        return m_seitenzahl;
    }
    int aktuelleSeite() const
    {
        return m_aktuelleSeite;
    }
    const Scanseiten &seiten() const
    {
        return m_seiten;
    }
    QComboBox *scannerauswahl() const
    {
        return m_scanner;
    }
    QLineEdit *dateiname() const
    {
        return m_dateiname;
    }
    QPushButton *seitenknopf(int seite) const;
    // The file last written by the PDF export or the JPEG save (empty when none).
    QString letzteDatei() const
    {
        return m_letzteDatei;
    }
    // The option values chosen for a scanner (the options dialog writes them).
    void setScannereinstellungen(const QString &geraet, const QVariantMap &werte);

signals:
    // The scanner list is filled (also when no scanner was found).
    void scannerGefunden();
    // A scan run ended: with the export, the JPEG, a refusal or an error.
    void scanBeendet();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void seiteErhalten(const QImage &bild);
    void optionenAnzeigen(const QList<kalvero::scan::ScanOption> &optionen);
    void naechsteSeite();
    void scanFehler(const QString &text);
    void knoepfeAuffrischen();
    // The contact's archive folder; empty with a message when there is none.
    QString zielordnerPruefen();
    // Files into the contact's folder under the typed name or the first free number with the
    // extension: asks before replacing, reports the result; emits scanBeendet.
    void ablegen(const QString &endung, const std::function<void(const QString &ziel)> &schreiben);
    // Asks before an existing file is replaced; false when it must not be.
    bool ersetzenErlaubt(const QString &datei);
    kalvero::report::PreparedReport berichtVorbereiten();
    void beschaeftigt(bool ja);
    QString geraet() const;

    std::function<QString()> m_zielordner;
    Scanseiten m_seiten;
    Scanauftrag *m_auftrag;
    QComboBox *m_scanner;
    QLineEdit *m_dateiname;
    QLineEdit *m_zielordnerfeld;
    QList<QPushButton *> m_seitenknoepfe;
    QPushButton *m_dateilabel;
    QLabel *m_bild;
    QScrollArea *m_rollen;
    QLabel *m_status;
    QList<QAction *> m_scanaktionen;
    QHash<QString, QVariantMap> m_einstellungen;
    int m_seitenzahl = 0;
    int m_aktuelleSeite = 0;
    QString m_letzteDatei;
    QString m_optionengeraet;
};

// The program's scan window, created on first use (then reused), shown in front and restored.
TScanToPDF *scanfensterZeigen(std::function<QString()> zielordner);
