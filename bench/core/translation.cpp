// Cost of the common window look on a large window: translation() on a window
// with 300 fields and 6 grids of 60 columns, showing it (the stored grid layouts
// are applied) and hiding it (layouts, size and position are written).
// Goal: translation under 20 ms, showing and hiding under 100 ms even when every
// grid's layout changed (each changed key is one safe rewrite of its file).
// Usage: bench_translation [runs]

#include "core/common/translation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <memory>

namespace {

constexpr int felder = 300;
constexpr int gitter = 6;
constexpr int spalten = 60;

std::unique_ptr<QWidget> grossesFenster()
{
    auto fenster = std::make_unique<QWidget>();
    fenster->setObjectName(QStringLiteral("Grossesfenster"));
    auto *layout = new QGridLayout(fenster.get());
    for (int i = 0; i < felder; ++i) {
        layout->addWidget(new QLabel(QStringLiteral("Feld %1").arg(i)), i % 50, (i / 50) * 2);
        layout->addWidget(new QLineEdit, i % 50, (i / 50) * 2 + 1);
    }
    for (int g = 0; g < gitter; ++g) {
        auto *model = new QStandardItemModel(20, spalten, fenster.get());
        for (int s = 0; s < spalten; ++s)
            model->setHeaderData(s, Qt::Horizontal, QStringLiteral("Spalte%1").arg(s));
        auto *ansicht = new QTableView;
        ansicht->setObjectName(QStringLiteral("wwDBGrid%1").arg(g));
        ansicht->setModel(model);
        layout->addWidget(ansicht, 50 + g, 0, 1, 12);
    }
    return fenster;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int laeufe = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir ordner;
    const Fensterdateien dateien { ordner.filePath(QStringLiteral("ostrelform.ini")),
        ordner.filePath(QStringLiteral("OSTRELGRD.INI")) };
    QTextStream aus(stdout);
    aus << "run  translation ms  show ms  hide ms\n";
    for (int lauf = 1; lauf <= laeufe; ++lauf) {
        auto fenster = grossesFenster();
        QElapsedTimer uhr;
        uhr.start();
        translation(*fenster, dateien);
        const qint64 stil = uhr.restart();
        fenster->show();
        QCoreApplication::processEvents();
        const qint64 zeigen = uhr.restart();
        // Move a column so that every run writes a changed layout.
        for (QTableView *ansicht : fenster->findChildren<QTableView *>())
            ansicht->horizontalHeader()->moveSection(0, spalten - 1);
        uhr.restart();
        fenster->hide();
        const qint64 verbergen = uhr.elapsed();
        aus << lauf << "    " << stil << "               " << zeigen << "        " << verbergen << '\n';
    }
    return 0;
}
