/*
 * Creates the long-lived objects one by one and sets each program-wide pointer as soon as its
 * object exists. The destructor goes backwards and sets each pointer to null before it frees the
 * object, so code that runs during the freeing and asks for the pointer finds null and not a
 * half-destroyed object.
 */
#include "core/start/programmobjekte.h"

#include "core/common/programmwerte.h"
#include "core/google/googleabgleich.h"

Programmobjekte::Programmobjekte()
{
    m_form1 = std::make_unique<TForm1>();
    Form1 = m_form1.get();
    m_dm2 = std::make_unique<TDM2>();
    DM2 = m_dm2.get();
    m_gf = std::make_unique<TGF>(pw().programmpfad);
    GF = m_gf.get();
    // Saved and deleted plain appointments go to the Google calendar of the settings.
    setzeGoogleKalender(&GF->google());
    // This object and the two after it take Form1 in their constructors, so the main window must
    // already exist.
    m_optionen = std::make_unique<TOptionen>(Form1);
    Optionen = m_optionen.get();
    m_ergebnisSchnellsuche = std::make_unique<TErgebnisSchnellsuche>(Form1);
    ErgebnisSchnellsuche = m_ergebnisSchnellsuche.get();
    m_gridChange = std::make_unique<TGridChange>(Form1);
    GridChange = m_gridChange.get();
    m_databaseChecker = std::make_unique<TDatabaseChecker>();
    DatabaseChecker = m_databaseChecker.get();
}

Programmobjekte::~Programmobjekte()
{
    DatabaseChecker = nullptr;
    m_databaseChecker.reset();
    GridChange = nullptr;
    m_gridChange.reset();
    ErgebnisSchnellsuche = nullptr;
    m_ergebnisSchnellsuche.reset();
    Optionen = nullptr;
    m_optionen.reset();
    // The calendar is reached through GF, so it has to be signed off while GF still lives.
    setzeGoogleKalender(nullptr);
    GF = nullptr;
    m_gf.reset();
    DM2 = nullptr;
    m_dm2.reset();
    Form1 = nullptr;
    m_form1.reset();
}
