#pragma once

#include "mail/mailversand.h"

#include <QMainWindow>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QToolButton;
class QUrl;

namespace kalvero::db {
class Connection;
}

// The attachment list: takes the first of the files dropped on it.
class TAnlagenliste : public QTreeWidget
{
    Q_OBJECT

public:
    explicit TAnlagenliste(QWidget *parent = nullptr);
    // Adds one item: caption = full path, then the file name and its size in bytes.
    void anlageHinzufuegen(const QString &pfad);
    // The full paths in list order.
    QStringList pfade() const;
    // The context menu "Liste leeren", and a double click that opens the item's file with
    // oeffnen when its path is longer than 7 characters.
    void bedienungEinrichten(const std::function<void(const QString &pfad)> &oeffnen);

protected:
    void dragEnterEvent(QDragEnterEvent *ereignis) override;
    void dragMoveEvent(QDragMoveEvent *ereignis) override;
    void dropEvent(QDropEvent *ereignis) override;
};

// The mail editor "Email NEU": one mail, written and sent through the installation's
// sending account, filed as an encrypted copy with the contact and recorded in Email.
// A new window is made for every mail; callers fill its fields after showing it.
class Tmailfrmmessageeditor : public QMainWindow
{
    Q_OBJECT

public:
    // Where the editor files its mails and which windows its buttons open.
    struct Umgebung
    {
        std::shared_ptr<kalvero::db::Connection> db;
        QString programmpfad;
        QString archivpfad;
        QString ablagedbpfad;
        // The template and distribution-list windows, opened modally (absent: shown disabled).
        std::function<void(const QString &klasse, QWidget *besitzer)> fensterOeffnen;
        std::function<void(const QString &)> dateiOeffnen;
        std::function<void(const QUrl &)> adresseOeffnen; // a link clicked in the body
        std::function<void(Versandumgebung &)> versandAnpassen; // a test's seams
    };

    explicit Tmailfrmmessageeditor(Umgebung umgebung, QWidget *parent = nullptr);
    ~Tmailfrmmessageeditor() override;

    QLineEdit *edtfromname;
    QLineEdit *edtfromemail;
    QLineEdit *edtTO;
    QLineEdit *edtCC;
    QLineEdit *edtBCC;
    QLineEdit *edtSubject;
    QComboBox *wwdblookupcombo3; // contact by Referenz
    QComboBox *wwDBLookupCombo10; // contact by surname
    QComboBox *cboTextvorlage;
    QComboBox *cboGrussvorlage;
    QComboBox *cboPriority;
    QCheckBox *chkReturnReciept;
    QCheckBox *checknichtspeichern;
    TAnlagenliste *lvFiles;
    QTextEdit *RichEditMail;
    QPushButton *btnSenden;
    QPushButton *btnAbbrechen;
    QLabel *lblStatus;
    QProgressBar *ProgressBar1;

    // The caller's fillings after showing.
    void kontaktSetzen(const QString &referenz);
    void textEinfuegen(const QString &text);

    // Picks: the address goes into the field as adresseEinfuegen says; a list replaces it.
    void adresseGewaehlt(QLineEdit *feld, const QString &adresse);
    void verteilerlisteGewaehlt(QLineEdit *feld, const QString &liste);
    void textvorlageGewaehlt(const QString &text);
    void grussvorlageGewaehlt(const QString &text);

    void btnSendenClick();
    Versandergebnis letztesErgebnis() const
    {
        return m_ergebnis;
    }

protected:
    void showEvent(QShowEvent *ereignis) override;
    bool eventFilter(QObject *objekt, QEvent *ereignis) override;

private:
    QWidget *adresszeile(QLineEdit *feld, const QString &name, bool auswahl);
    QWidget *kopfbereich();
    QWidget *optionsbereich();
    QWidget *textbereich();
    void textmenue(const QPoint &stelle);
    bool linkGeklickt(const QMouseEvent &klick);
    void werkzeugleiste();
    void leeren();
    void kontoLaden();
    void vorlagenLaden();
    void schriftSetzen();
    void kontaktNachNummer();
    void kontaktNachNamen();
    void adressauswahl(QLineEdit *feld);
    void verteilerauswahl(QLineEdit *feld);
    void vorlagenfenster(const QString &klasse);
    Mailentwurf entwurf() const;
    void setzeStatus(const QString &text);

    Umgebung m_umgebung;
    QList<QAction *> m_formataktionen; // also offered by the body's pop-up menu
    std::optional<Versandkonto> m_konto;
    Versandergebnis m_ergebnis = Versandergebnis::Abgelehnt;
};
