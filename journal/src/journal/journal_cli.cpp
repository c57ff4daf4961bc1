/*
 * Runs the journal's command line: it declares the commands, parses the arguments into one
 * Options, reads the matching rows and writes them as text. The commands bind to the same Options
 * fields, which works because exactly one command is accepted per run. Summary builds its own
 * one-day filter, while list and export pass the parsed filter on and differ only in the output
 * format. Results go to `out` and failures to `err`; the exit status is 0 for success, 1 for a
 * failed read or missing time zone, and 2 for a wrong command line.
 */
#include "journal/journal_cli.hpp"

#include <filesystem>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "history/order_journal.hpp"
#include "journal/day_summary.hpp"
#include "journal/journal_rows.hpp"
#include "journal/row_formats.hpp"

namespace velquor::journal {
namespace {

// The parser keeps references to these fields and fills them during parse, so the object has to
// live until parsing is done and the values are read only afterwards.
struct Options {
    std::optional<std::string> db;
    RowFilter filter;
    std::string format;
    std::optional<std::string> date;
};

constexpr const char* day_rule =
    "A day is the calendar day in New York (America/New_York), as in velquor-tui's orders\n"
    "table, of an order's transaction time, else its issue time, else the time it was first\n"
    "journalled.";

// CLI11 takes an empty string from the check as valid and any other string as the error message to
// report.
CLI::Validator date_check() {
    return CLI::Validator(
        [](std::string& text) {
            return is_date(text) ? std::string() : "not a date (YYYY-MM-DD): " + text;
        },
        "DATE");
}

// On the tool and on every command, so it may come before or after the command's name.
void add_db(CLI::App& command, Options& options) {
    command
        .add_option("--db", options.db,
                    "Journal file (default: $HOME/.local/share/velquor/orders.db)")
        ->option_text("PATH");
}

// The options that list and export have in common. Summary does not use this, as it covers a
// single day and the latest versions only.
void add_filters(CLI::App& command, Options& options) {
    add_db(command, options);
    command.add_option("--account", options.filter.account, "Only this account")
        ->option_text("ID");
    command.add_option("--symbol", options.filter.symbol, "Only this symbol")->option_text("S");
    command.add_option("--since", options.filter.since, "From this day on (America/New_York)")
        ->option_text("DATE")
        ->check(date_check());
    command.add_option("--until", options.filter.until, "Up to this day (America/New_York)")
        ->option_text("DATE")
        ->check(date_check());
    command.add_flag("--all-versions", options.filter.all_versions,
                     "Every stored version instead of the latest of each order");
    command.footer(day_rule);
}

// The default path is worked out only when --db was not given.
std::filesystem::path database(const Options& options) {
    return options.db ? std::filesystem::path(*options.db) : orders_db_path();
}

// Returns the exit status as well, so a caller can report and leave in one statement.
int failed(std::ostream& err, const CoreError& error) {
    err << "velquor-journal: " << error.message << "\n";
    return 1;
}

}  // namespace

int run_journal_cli(int argc, const char* const* argv, std::string_view version,
                    std::ostream& out, std::ostream& err) {
    CLI::App cli("Reads velquor-tui's order journal (orders.db) without changing it.",
                 "velquor-journal");
    cli.set_version_flag("-V,--version", std::string(version));
    // Exactly one command has to be given. The code after parsing relies on this: what is neither
    // summary nor list must be export.
    cli.require_subcommand(1);
    Options options;
    add_db(cli, options);

    CLI::App* list = cli.add_subcommand("list", "The latest version of each order, newest first");
    add_filters(*list, options);
    CLI::App* exported =
        cli.add_subcommand("export", "Rows as CSV or JSON on standard output, newest first");
    // Required and limited to two values, so once export has parsed, a format other than "csv" can
    // only be "json".
    exported->add_option("--format", options.format, "csv or json")
        ->required()
        ->check(CLI::IsMember({"csv", "json"}));
    add_filters(*exported, options);
    CLI::App* summary = cli.add_subcommand(
        "summary", "A day's fills and realized P&L per symbol and in total");
    add_db(*summary, options);
    summary
        ->add_option("--date", options.date,
                     "The day (America/New_York; default today in New York)")
        ->option_text("DATE")
        ->check(date_check());
    summary->add_option("--account", options.filter.account, "Only this account")
        ->option_text("ID");
    summary->footer(std::string(day_rule) +
                    "\nEach account's first-in-first-out lots are kept apart; when several "
                    "accounts\nhave fills that day, each gets its own table.");

    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 ends parsing with an exception for help and version too, with exit code 0. Those
        // go through cli.exit, which prints the text; real mistakes go on to the short message and
        // status 2.
        if (error.get_exit_code() == 0) {  // --help or --version, of the tool or a command
            return cli.exit(error, out, err);
        }
        err << "velquor-journal: " << error.what() << "\n"
            << "Run velquor-journal --help for the commands.\n";
        return 2;
    }

    if (summary->parsed()) {
        // Today is looked up only without --date, so a given date does not need the time zone to
        // be installed here.
        const std::optional<std::string> day = options.date ? options.date : new_york_today();
        if (!day) {
            return failed(err, CoreError::io("the time zone America/New_York is not installed"));
        }
        // A fresh filter takes over just the account and the day. Both ends are inclusive, so
        // --date 2025-01-02 sets since and until to 2025-01-02 and selects that one day.
        // all_versions is left at its default, because summarize expects one row per order.
        RowFilter filter;
        filter.account = options.filter.account;
        filter.since = day;
        filter.until = day;
        const auto rows = read_rows(database(options), filter);
        if (!rows) {
            return failed(err, rows.error());
        }
        // A day without rows is not a failure: it prints a table with a zero total and returns 0.
        out << summary_text(summarize_by_account(*rows), *day);
        return 0;
    }
    const auto rows = read_rows(database(options), options.filter);
    // Checked before anything is written, so a failed read leaves `out` empty.
    if (!rows) {
        return failed(err, rows.error());
    }
    if (list->parsed()) {
        out << aligned_table(*rows);
    } else {
        out << (options.format == "csv" ? csv_text(*rows) : json_text(*rows));
    }
    return 0;
}

}  // namespace velquor::journal
