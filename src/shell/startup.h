#pragma once
// The loading steps of start-up: the log, the settings, the text tables of every window unit.

#include "shell/texts.h"

#include <QString>

#include <stdexcept>

class StartupError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

struct StartupTexts {
    TextTable horesdies; // daily hours window
    TextTable projhores; // project hours window and its reports
    TextTable projectes; // project list window
    TextTable main;      // main window
};

// Opens the log in `log_folder`, reads config.ini from the working directory into the run-time settings and loads
// the text tables, in that order. Throws StartupError with one line saying what is wrong and where.
StartupTexts load_startup(const QString &log_folder);

// The text table of the start-up language that each window unit holds.
const StartupTexts &startup_texts();
void set_startup_texts(StartupTexts texts);
