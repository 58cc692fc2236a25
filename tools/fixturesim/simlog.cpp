/*
 * Defines the log categories, which start at info level, and sets the message layout and filter
 * rules for the whole process.
 */
#include "simlog.h"

Q_LOGGING_CATEGORY(lcCpld, "cpld", QtInfoMsg)
Q_LOGGING_CATEGORY(lcBmc, "bmc", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlant, "plant", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSim, "sim", QtInfoMsg)

void configureSimLog(bool quiet, bool verbose)
{
    qSetMessagePattern(QStringLiteral("[%{time process}] %{category}: %{message}"));
    // Rules set here win over a system qtlogging.ini that mutes debug output.
    if (quiet)
        QLoggingCategory::setFilterRules(QStringLiteral("cpld.info=false\nbmc.info=false\n"
                                                        "plant.info=false\nsim.info=false"));
    else if (verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("cpld.debug=true\nbmc.debug=true\n"
                                                        "plant.debug=true\nsim.debug=true"));
}
