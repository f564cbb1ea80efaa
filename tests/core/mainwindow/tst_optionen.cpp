#include "../programmfixturen.h"
#include "core/common/einstellungsini.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/common/textvolleditor.h"
#include "core/mainwindow/fensterregister.h"
#include "core/mainwindow/optionen.h"
#include "core/mainwindow/optionenregeln.h"
#include "core/organisation/datensatzleiste.h"
#include "core/reminders/erinnerungsfenster.h"
#include "core/reminders/terminerinnerung.h"
#include "platform/app/error.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"
#include "testenv.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using kalvero::db::TableDataset;

namespace {

QByteArray bildDaten(const char *format)
{
    QImage bild(40, 20, QImage::Format_RGB32);
    bild.fill(QColor(57, 98, 135));
    QByteArray daten;
    QBuffer puffer(&daten);
    puffer.open(QIODevice::WriteOnly);
    bild.save(&puffer, format);
    return daten;
}

QString dateiSchreiben(const QString &name, const QByteArray &inhalt)
{
    const QString pfad = kalvero::test::freshDir(QStringLiteral("bilder")) + u'/' + name;
    QFile datei(pfad);
    if (datei.open(QIODevice::WriteOnly))
        datei.write(inhalt);
    return pfad;
}

struct Einstellungen
{
    explicit Einstellungen(std::shared_ptr<kalvero::db::Connection> db)
        : sysdat(db)
        , texte(db)
    {
        sysdat.setTableName(QStringLiteral("sysdat"));
        sysdat.open();
        texte.setTableName(QStringLiteral("TexteMahnungen"));
        texte.open();
    }
    TableDataset sysdat;
    TableDataset texte;
};

} // namespace

class TestOptionen : public QObject
{
    Q_OBJECT

private slots:
    void bildLesen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("inhalt");
        QTest::addColumn<bool>("unveraendert");
        QTest::newRow("bitmap named in upper case stored as it is")
            << QStringLiteral("logo.BMP") << bildDaten("BMP") << true;
        QTest::newRow("JPEG stored as bitmap") << QStringLiteral("logo.jpg") << bildDaten("JPG") << false;
        QTest::newRow("PNG named .jpg decoded by its content")
            << QStringLiteral("unterschrift.jpg") << bildDaten("PNG") << false;
        QTest::newRow("JPEG named .bmp decoded by its content")
            << QStringLiteral("falsch.bmp") << bildDaten("JPG") << false;
    }

    void bildLesen()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, inhalt);
        QFETCH(bool, unveraendert);
        const QByteArray bitmap = optionenBildLesen(dateiSchreiben(name, inhalt));
        QVERIFY(bitmap.startsWith("BM"));
        if (unveraendert)
            QCOMPARE(bitmap, inhalt);
        QCOMPARE(QImage::fromData(bitmap, "BMP").size(), QSize(40, 20));
    }

    void bildAbgelehnt_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("groesse");
        QTest::addColumn<QString>("meldung");
        QTest::newRow("text file named .jpg")
            << QStringLiteral("brief.jpg") << qint64(0) << QStringLiteral("ist kein Bild");
        QTest::newRow("50 MB file refused before reading")
            << QStringLiteral("riesig.bmp") << qint64(50) * 1024 * 1024 << QStringLiteral("zu groß");
        QTest::newRow("missing file") << QString() << qint64(0) << QStringLiteral("gibt es nicht");
    }

    void bildAbgelehnt()
    {
        QFETCH(QString, name);
        QFETCH(qint64, groesse);
        QFETCH(QString, meldung);
        QString pfad = kalvero::test::freshDir(QStringLiteral("fehlt")) + QStringLiteral("/fehlt.jpg");
        if (!name.isEmpty()) {
            pfad = dateiSchreiben(name, "Sehr geehrte Damen und Herren");
            if (groesse > 0)
                QVERIFY(QFile::resize(pfad, groesse));
        }
        try {
            optionenBildLesen(pfad);
            QFAIL("the file was taken as a picture");
        } catch (const kalvero::Error &fehler) {
            QVERIFY2(fehler.message().contains(meldung), qPrintable(fehler.message()));
        }
    }

    void engines_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::newRow("sqlite") << false;
        QTest::newRow("postgres") << true;
    }

    void bildSetzenUndLoeschen_data()
    {
        engines_data();
    }

    void bildSetzenUndLoeschen()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        Einstellungen e(db);
        const QByteArray bitmap = bildDaten("BMP");
        optionenBildSetzen(e.sysdat, QStringLiteral("grafik"), bitmap);
        QCOMPARE(e.sysdat.state(), kalvero::db::DatasetState::Browse);
        QCOMPARE(db->scalar(QStringLiteral("SELECT grafik FROM sysdat")).toByteArray(), bitmap);
        optionenBildSetzen(e.sysdat, QStringLiteral("grafik"), {});
        QVERIFY(db->scalar(QStringLiteral("SELECT grafik FROM sysdat")).isNull());
    }

    void schliessen_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("nachname");
        QTest::addColumn<bool>("erlaubt");
        for (const bool postgres : { false, true }) {
            const QString engine = postgres ? QStringLiteral("postgres: ") : QStringLiteral("sqlite: ");
            QTest::newRow(qPrintable(engine + QStringLiteral("placeholder keeps the dialog open but stores")))
                << postgres << QStringLiteral("Mustermann") << false;
            QTest::newRow(qPrintable(engine + QStringLiteral("real surname closes")))
                << postgres << QStringLiteral("Schmitz") << true;
        }
    }

    void schliessen()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, nachname);
        QFETCH(bool, erlaubt);
        auto db = neueHauptdatenbank(postgres);
        Einstellungen e(db);
        e.sysdat.edit();
        e.sysdat.setValue(QStringLiteral("FBNachname"), nachname);
        e.sysdat.setValue(QStringLiteral("FBOrt"), QStringLiteral("Kleve"));
        e.texte.edit();
        e.texte.setValue(QStringLiteral("Mahnung1Gruß"), QStringLiteral("Mit freundlichen Grüßen"));

        QCOMPARE(optionenZeilenSpeichern(&e.sysdat, &e.texte), erlaubt);
        QCOMPARE(e.sysdat.state(), kalvero::db::DatasetState::Browse);
        QCOMPARE(e.texte.state(), kalvero::db::DatasetState::Browse);
        QCOMPARE(db->scalar(QStringLiteral("SELECT FBOrt FROM sysdat")).toString(), QStringLiteral("Kleve"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT Mahnung1Gruß FROM TexteMahnungen")).toString(),
            QStringLiteral("Mit freundlichen Grüßen"));
    }

    // The dialog as the user meets it: the placeholder surname keeps it open with the
    // message, and what was typed is stored all the same.
    void dialogSchliessen_data()
    {
        schliessen_data();
    }

    void dialogSchliessen()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, nachname);
        QFETCH(bool, erlaubt);
        Datenmodul modul(postgres);
        if (!modul.dm.tablesysdat->active())
            modul.dm.tablesysdat->open();
        RecordingMessageSink meldungen;
        ScopedMessageSink aktiv(meldungen);
        TOptionen dialog;
        dialog.show();
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("FBNachname"));
        auto *ort = dialog.findChild<QLineEdit *>(QStringLiteral("FBOrt"));
        QVERIFY(name && ort);
        QCOMPARE(name->text(), QStringLiteral("Mustermann"));
        name->selectAll();
        QTest::keyClicks(name, nachname);
        QTest::keyClicks(ort, QStringLiteral("Kleve"));

        QCOMPARE(dialog.close(), erlaubt);
        QCOMPARE(dialog.isVisible(), !erlaubt);
        QCOMPARE(
            meldungen.contains(QStringLiteral("Bitte tragen Sie Ihren Vor- und Nachnamen ein.")), !erlaubt);
        QCOMPARE(modul.db().scalar(QStringLiteral("SELECT FBOrt FROM sysdat")).toString(),
            QStringLiteral("Kleve"));
        QCOMPARE(modul.db().scalar(QStringLiteral("SELECT FBNachname FROM sysdat")).toString(), nachname);
    }

    // The controls of a later step stand disabled with the usual tooltip; the status grids have
    // their navigators; the mail sender is chosen from the staff who take part in mail.
    void steuerelemente_data()
    {
        engines_data();
    }

    void steuerelemente()
    {
        KALVERO_ENGINE_ROW();
        Datenmodul modul(postgres);
        modul.db().exec(QStringLiteral("UPDATE sysdat SET FBNachname = 'Schmitz'"));
        if (!modul.dm.tablesysdat->active())
            modul.dm.tablesysdat->open();
        for (const auto &[nummer, mail] :
            { std::pair { 7, true }, std::pair { 3, false }, std::pair { 12, true } })
            modul.db().exec(
                QStringLiteral("INSERT INTO Personal (Personalnummer, Schreibzeichen, Nachname, Vorname,"
                               " beiEmailEmpfangmiteinbeziehen) VALUES (:n, 'xy', 'Brandt', 'Ina', :m)"),
                { { QStringLiteral("n"), nummer },
                    { QStringLiteral("m"), kalvero::db::toDb(mail, modul.db().dialect()) } });
        RecordingMessageSink meldungen;
        ScopedMessageSink aktiv(meldungen);
        TOptionen dialog;
        dialog.show();

        QList<TDatensatzleiste *> leisten;
        for (const QString &name :
            { QStringLiteral("gridKarriereStatus"), QStringLiteral("gridExpertenStatus") }) {
            auto *gitter = dialog.findChild<QTableView *>(name);
            QVERIFY(gitter);
            auto *leiste = gitter->parentWidget()->findChild<TDatensatzleiste *>();
            QVERIFY2(leiste, qPrintable(name)); // beside its grid
            leisten << leiste;
            leiste->aktion(Datensatzknopf::Einfuegen)->trigger();
        }
        QCOMPARE(modul.dm.queryDBKarriereStatus->state(), kalvero::db::DatasetState::Insert);
        QCOMPARE(modul.dm.queryDBExpertenStatus->state(), kalvero::db::DatasetState::Insert);
        for (TDatensatzleiste *leiste : leisten)
            leiste->aktion(Datensatzknopf::Abbrechen)->trigger();
        QCOMPARE(modul.dm.queryDBKarriereStatus->state(), kalvero::db::DatasetState::Browse);

        auto *absender = dialog.findChild<QComboBox *>(QStringLiteral("PersonalnummerMailversand"));
        QVERIFY(absender);
        QStringList angeboten;
        for (int i = 0; i < absender->count(); ++i)
            angeboten << absender->itemText(i);
        QCOMPARE(angeboten, (QStringList { QStringLiteral("7"), QStringLiteral("12") }));
        absender->setCurrentIndex(1);
        emit absender->activated(1);
        QVERIFY(dialog.close());
        QCOMPARE(
            modul.db().scalar(QStringLiteral("SELECT PersonalnummerMailversand FROM sysdat")).toInt(), 12);
        QVERIFY2(meldungen.entries().isEmpty(), qPrintable(meldungen.texts().join(u'\n')));
    }

    // A double-click into a formatted field opens its full editor; "OK" stores the formatted
    // text in the field's row, "Abbrechen" leaves it as it was.
    void volleditor_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("ok");
        for (const bool postgres : { false, true }) {
            const QString engine = postgres ? QStringLiteral("postgres: ") : QStringLiteral("sqlite: ");
            QTest::newRow(qPrintable(engine + QStringLiteral("ok stores the bold text"))) << postgres << true;
            QTest::newRow(qPrintable(engine + QStringLiteral("cancel keeps the field"))) << postgres << false;
        }
    }

    void volleditor()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(bool, ok);
        Datenmodul modul(postgres);
        modul.db().exec(
            QStringLiteral("UPDATE sysdat SET FBNachname = 'Schmitz', fusslinks = 'Bankverbindung'"));
        if (!modul.dm.tablesysdat->active())
            modul.dm.tablesysdat->open();
        TOptionen dialog;
        dialog.show();
        auto *feld = dialog.findChild<QTextEdit *>(QStringLiteral("fusslinks"));
        QVERIFY(feld);
        QCOMPARE(feld->toPlainText(), QStringLiteral("Bankverbindung"));
        bool gesehen = false;
        QTimer::singleShot(0, this, [&] {
            auto *editor = qobject_cast<TTextvolleditor *>(QApplication::activeModalWidget());
            if (!editor)
                return;
            gesehen = editor->editor().toPlainText() == QStringLiteral("Bankverbindung");
            editor->editor().selectAll();
            for (QToolButton *knopf : editor->findChildren<QToolButton *>())
                if (knopf->toolTip() == QStringLiteral("Fett"))
                    knopf->click();
            ok ? editor->accept() : editor->reject();
        });
        QTest::mouseDClick(feld->viewport(), Qt::LeftButton);
        QVERIFY(gesehen);
        QVERIFY(dialog.close());
        const QString gespeichert
            = modul.db().scalar(QStringLiteral("SELECT fusslinks FROM sysdat")).toString();
        QCOMPARE(gespeichert.contains(QStringLiteral("font-weight")), ok);
        QVERIFY(gespeichert.contains(QStringLiteral("Bankverbindung")));
    }

    // Without a connection the rows are closed: closing touches nothing and is allowed.
    void schliessenOhneVerbindung()
    {
        auto db = neueHauptdatenbank(false);
        TableDataset sysdat(db);
        sysdat.setTableName(QStringLiteral("sysdat"));
        QVERIFY(optionenZeilenSpeichern(&sysdat, nullptr));
        QVERIFY(optionenZeilenSpeichern(nullptr, nullptr));
        QCOMPARE(sysdat.state(), kalvero::db::DatasetState::Inactive);
        QCOMPARE(db->scalar(QStringLiteral("SELECT FBNachname FROM sysdat")).toString(),
            QStringLiteral("Mustermann"));
    }

    // The reminder tick reads the run's flag each minute: switching it off takes effect
    // at the next tick without a restart, and the ini remembers it.
    void schalter_data()
    {
        QTest::addColumn<bool>("hinweisfenster");
        QTest::addColumn<bool>("callmonitor");
        QTest::addColumn<bool>("smiley");
        QTest::newRow("reminder pop-up off") << false << true << true;
        QTest::newRow("reminder pop-up on, smileys off") << true << false << false;
    }

    void schalter()
    {
        QFETCH(bool, hinweisfenster);
        QFETCH(bool, callmonitor);
        QFETCH(bool, smiley);
        const QString datei
            = kalvero::test::freshDir(QStringLiteral("ini")) + QStringLiteral("/Aktualisierung.INI");
        Programmwerte werte;
        werte.hinweisfenstertermine = !hinweisfenster;
        werte.starteostrelcallmonitor = !callmonitor;
        {
            Einstellungsini ini(datei);
            optionenSchalterSchreiben(ini, werte, { smiley, hinweisfenster, callmonitor });
        }
        QCOMPARE(werte.hinweisfenstertermine, hinweisfenster);
        QCOMPARE(werte.starteostrelcallmonitor, callmonitor);
        const Einstellungsini wieder(datei);
        QCOMPARE(wieder.lesen(einstellung::hinweisfenstertermine()), hinweisfenster);
        QCOMPARE(wieder.lesen(einstellung::starteostrelcallmonitor()), callmonitor);
        QCOMPARE(wieder.lesen(einstellung::smiley()), smiley);

        Optionenschalter gezeigt { smiley, !hinweisfenster, !callmonitor };
        optionenSchalterLesen(werte, gezeigt);
        QCOMPARE(gezeigt.hinweisfenster, hinweisfenster);
        QCOMPARE(gezeigt.callmonitor, callmonitor);
    }

    // The switch as the user meets it: ticked or unticked in the dialog, the dialog closed, and
    // the reminder's next tick with an appointment due shows the pop-up or leaves it hidden.
    void schalterBeimNaechstenTick_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("vorher");
        QTest::addColumn<bool>("nachher");
        for (const bool postgres : { false, true }) {
            const QString engine = postgres ? QStringLiteral("postgres: ") : QStringLiteral("sqlite: ");
            QTest::newRow(qPrintable(engine + QStringLiteral("switched off stops the pop-up")))
                << postgres << true << false;
            QTest::newRow(qPrintable(engine + QStringLiteral("switched on starts the pop-up")))
                << postgres << false << true;
        }
    }

    void schalterBeimNaechstenTick()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(bool, vorher);
        QFETCH(bool, nachher);
        const QDateTime jetzt(QDate(2026, 3, 9), QTime(9, 45));
        FesteUhr uhr(jetzt);
        Datenmodul modul(postgres);
        const QString programm = kalvero::test::freshDir(QStringLiteral("programm")) + u'/';
        TGF gf(programm);
        GF = &gf;
        const auto ohneGf = qScopeGuard([] { GF = nullptr; });
        modul.db().exec(QStringLiteral("UPDATE sysdat SET FBNachname = 'Schmitz'"));
        if (!modul.dm.tablesysdat->active())
            modul.dm.tablesysdat->open();
        modul.db().exec(
            QStringLiteral(
                "INSERT INTO TermineNeu (UID, Beginn, Ende, Betreff, Alarm, AlarmBefore,"
                " TerminArt, Referenz, Kundennummer, Nachname, Personalnummer) VALUES (:uid, :b, :e,"
                " 'Beratung', :alarm, 30, 0, 7, 'K-7', 'Müller', 0)"),
            { { QStringLiteral("uid"), kalvero::db::newGuid() },
                { QStringLiteral("b"), kalvero::db::toDb(jetzt.addSecs(900), modul.db().dialect()) },
                { QStringLiteral("e"), kalvero::db::toDb(jetzt.addSecs(4500), modul.db().dialect()) },
                { QStringLiteral("alarm"), kalvero::db::toDb(true, modul.db().dialect()) } });
        pw().hinweisfenstertermine = vorher;
        RecordingMessageSink meldungen;
        ScopedMessageSink aktiv(meldungen);

        Terminerinnerung erinnerung;
        erinnerung.tick();
        QCOMPARE(erinnerung.fenster().isVisible(), vorher);

        TOptionen dialog;
        dialog.show();
        auto *haken = dialog.findChild<QCheckBox *>(QStringLiteral("checkhinweisfenster"));
        QVERIFY(haken);
        QCOMPARE(haken->isChecked(), vorher);
        haken->click();
        QVERIFY(dialog.close());

        erinnerung.tick();
        QCOMPARE(erinnerung.fenster().isVisible(), nachher);
        QCOMPARE(Einstellungsini(programm + QStringLiteral("Aktualisierung.INI"))
                     .lesen(einstellung::hinweisfenstertermine()),
            nachher);
        QVERIFY2(meldungen.entries().isEmpty(), qPrintable(meldungen.texts().join(u'\n')));
        erinnerung.fenster().hide();
    }
};

QTEST_MAIN(TestOptionen)
#include "tst_optionen.moc"
