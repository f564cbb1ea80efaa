#pragma once

#include "contacts/ergebnisschnellsuche.h"
#include "dbadmin/databasechecker.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/form1.h"
#include "core/common/gf.h"
#include "core/common/gridchange.h"
#include "core/mainwindow/optionen.h"

#include <memory>

// The long-lived objects of the main program, created in this order and
// published through their program-wide pointers. The main window's create
// handler therefore runs before the data module and the shared routines exist.
// They are freed in the opposite order.
class Programmobjekte
{
public:
    Programmobjekte();
    ~Programmobjekte();
    Programmobjekte(const Programmobjekte &) = delete;
    Programmobjekte &operator=(const Programmobjekte &) = delete;

private:
    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TDM2> m_dm2;
    std::unique_ptr<TGF> m_gf;
    std::unique_ptr<TOptionen> m_optionen;
    std::unique_ptr<TErgebnisSchnellsuche> m_ergebnisSchnellsuche;
    std::unique_ptr<TGridChange> m_gridChange;
    std::unique_ptr<TDatabaseChecker> m_databaseChecker;
};
