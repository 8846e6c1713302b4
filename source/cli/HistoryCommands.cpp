// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "HistoryCommands.h"

#include "ArgumentChecks.h"
#include "ArrangementCommands.h"
#include "DeviceCommands.h"
#include "ListingFormat.h"
#include "UsageError.h"
#include "firmware/KeyboardSettings.h"
#include "history/ArrangementDiff.h"
#include "history/KeyboardHistory.h"
#include "presets/ArrangementListing.h"
#include "presets/PresetStore.h"
#include "presets/Utf8Text.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tesseler {

namespace {

// Implements the `history` and `diff` commands and the one-line summary of a keyboard's last
// download. Registration binds the options to shared structs; after parsing, the callbacks hand
// those to history() or diff(), which read the recorded downloads, compare arrangements slot by
// slot and build the whole listing as one string. That string goes out through print(), while
// notices go to standard error, so csv and json output stays parseable. diff() also reports
// through the exit status it leaves in the context, and its steps share one store whose modified
// arrangement is overwritten by each FILE operand.
struct HistoryOptions {
    std::string device;
    std::string name;
    std::string format = "text";
};

// FILE values and --last names gather in separate lists, so the lists alone lose how the two were
// mixed: `diff a.txt --last X` and `diff --last X a.txt` fill them alike. operandsOf() restores
// the order with the option pointers below.
struct DiffOptions {
    std::string format = "text";
    std::vector<std::string> files;
    std::vector<std::string> lasts;
    // The options that name an arrangement, to tell them apart in the order given.
    const CLI::Option* file = nullptr;
    const CLI::Option* factory = nullptr;
    const CLI::Option* user = nullptr;
    const CLI::Option* last = nullptr;
};

// A model number that is neither of the two known ones is still shown, as the bare number, so a
// record with it can be listed.
std::string modelText(std::int32_t model) {
    if (model == KeyboardSettings::tavrinModel)
        return "model 1 (Tavrin)";
    if (model == KeyboardSettings::olvaneModel)
        return "model 2 (Olvane)";
    return "model " + std::to_string(model);
}

// Writes the finished listing in one go and turns a failed write into an exception, so that a full
// disk or a closed pipe does not pass for success.
void print(const std::string& text) {
    // The stream does not say why it failed, so errno is the only source of a reason. It is
    // cleared first, or a value left by some earlier call could be reported.
    errno = 0;
    // Without the flush, the text could sit in the buffer and an error would show up only after
    // the check below.
    std::cout << text << std::flush;
    if (!std::cout) {
        // Copied before the message is built, because the string operations may change errno. A
        // zero means that no reason is known, and the message then leaves it out.
        const int error = errno;
        throw std::runtime_error(std::string("cannot write the output") +
                                 (error != 0 ? std::string(": ") + std::strerror(error) : ""));
    }
}

// Parses the factory package into a Presets of its own, so `history` can count changed slots
// without opening a store.
std::vector<PresetEntry> factoryEntries() {
    Presets factory;
    factory.readDirectory(PresetStore::factoryPackageBytes());
    return factory.entries;
}

// `none` is what the output format writes for a missing value: nothing in a csv field, null in
// json.
std::string optionalNumber(const std::optional<std::int32_t>& number, const char* none) {
    return number ? std::to_string(*number) : std::string{none};
}

// Only a download that left the keyboard half-written has a failed frame to tell; for any other
// outcome the csv field stays empty and the json value is null.
std::optional<std::int32_t> failedFrame(const HistoryEntry& entry) {
    if (!entry.outcome.halfWritten())
        return std::nullopt;
    return entry.outcome.failedFrame();
}

// The text form alone has a line for a name without a record, which is why only this function
// takes `unknown`.
std::string historyText(const std::vector<const KeyboardRecord*>& keyboards,
                        const std::vector<std::string>& unknown,
                        const std::vector<PresetEntry>& factory) {
    std::string text;
    for (const std::string& name : unknown)
        text += name + ": no download recorded\n";
    for (const KeyboardRecord* keyboard : keyboards) {
        text += keyboard->name + ": " +
                (keyboard->halfWritten()
                     ? std::string{HistoryEntry::halfWrittenText}
                     : "holds the arrangement sent " + keyboard->last().localText()) +
                '\n';
        // Newest first.
        for (std::size_t k = keyboard->downloads.size(); k-- > 0;) {
            // The loop tests k before lowering it, so three downloads are visited as 2, 1, 0 and
            // an empty list is not entered; the unsigned index is never used after it wraps.
            const HistoryEntry& entry = keyboard->downloads[k];
            // Counted against the factory arrangement, not against the download before it: sending
            // the same changed arrangement twice shows the same number twice.
            const auto changed = ArrangementDiff::between(factory, entry.slots).size();
            text += "  " + entry.localText() + "  " + entry.outcomeText() + "  " +
                    modelText(entry.model) + ", " + std::to_string(entry.slots.size()) +
                    " slots, " + std::to_string(changed) + " changed";
            if (!entry.file.empty())
                text += ", from " + entry.file;
            text += '\n';
        }
    }
    return text;
}

// One row per download, newest first within a keyboard, with the keyboard's name repeated in each
// row. The values must follow the twelve columns of the header in order, and the help text of
// --format lists the same fields.
std::string historyCsv(const std::vector<const KeyboardRecord*>& keyboards,
                       const std::vector<PresetEntry>& factory) {
    std::string text = "keyboard,when,model,outcome,frames,frames_accepted,failed_frame,status,"
                       "reason,file,slots,changed_slots\n";
    for (const KeyboardRecord* keyboard : keyboards) {
        for (auto entry = keyboard->downloads.rbegin(); entry != keyboard->downloads.rend();
             ++entry) {
            const auto& outcome = entry->outcome;
            // The name, the reason and the file are free text that may hold commas or quotes, so
            // they pass through csvField; numbers cannot and are appended as they are.
            text += ListingFormat::csvField(keyboard->name) + ',' + entry->utcText() + ',' +
                    std::to_string(entry->model) + ',' + HistoryEntry::endingName(outcome.ending) +
                    ',' + std::to_string(outcome.frames) + ',' +
                    std::to_string(outcome.framesAccepted) + ',' +
                    optionalNumber(failedFrame(*entry), "") + ',' +
                    (outcome.status ? std::to_string(*outcome.status) : "") + ',' +
                    ListingFormat::csvField(asUtf8(outcome.reason)) + ',' +
                    ListingFormat::csvField(asUtf8(entry->file)) + ',' +
                    std::to_string(entry->slots.size()) + ',' +
                    std::to_string(ArrangementDiff::between(factory, entry->slots).size()) + '\n';
        }
    }
    return text;
}

// An array of keyboards, each with its own array of downloads. Separators are written before an
// element instead of after it, because json allows no comma after the last one.
std::string historyJson(const std::vector<const KeyboardRecord*>& keyboards,
                        const std::vector<PresetEntry>& factory) {
    std::string text = "[";
    for (std::size_t k = 0; k < keyboards.size(); ++k) {
        const KeyboardRecord& keyboard = *keyboards[k];
        text += (k == 0 ? "\n  " : ",\n  ");
        text += "{\"keyboard\": " + ListingFormat::jsonString(keyboard.name) +
                ", \"half_written\": " + (keyboard.halfWritten() ? "true" : "false") +
                ", \"downloads\": [";
        // The index counts down, so the first element written is the one with the highest index
        // and d == 0 cannot mark it; hence the flag.
        bool first = true;
        for (std::size_t d = keyboard.downloads.size(); d-- > 0;) {
            const HistoryEntry& entry = keyboard.downloads[d];
            const auto& outcome = entry.outcome;
            text += first ? "\n    " : ",\n    ";
            first = false;
            text += "{\"when\": " + ListingFormat::jsonString(entry.utcText()) +
                    ", \"model\": " + std::to_string(entry.model) + R"(, "outcome": ")" +
                    HistoryEntry::endingName(outcome.ending) + R"(", "frames": )" +
                    std::to_string(outcome.frames) +
                    ", \"frames_accepted\": " + std::to_string(outcome.framesAccepted) +
                    ", \"failed_frame\": " + optionalNumber(failedFrame(entry), "null") +
                    ", \"status\": " + (outcome.status ? std::to_string(*outcome.status) : "null") +
                    ", \"reason\": " + ListingFormat::jsonString(asUtf8(outcome.reason)) +
                    ", \"file\": " +
                    (entry.file.empty() ? "null" : ListingFormat::jsonString(asUtf8(entry.file))) +
                    ", \"slots\": " + std::to_string(entry.slots.size()) + ", \"changed_slots\": " +
                    std::to_string(ArrangementDiff::between(factory, entry.slots).size()) + "}";
        }
        // A keyboard without downloads closes on the same line, as `"downloads": []}`.
        text += keyboard.downloads.empty() ? "]}" : "\n  ]}";
    }
    // No keyboards at all gives `[]` and a newline, which is still a valid document.
    return text + (keyboards.empty() ? "]\n" : "\n]\n");
}

// Both ways of choosing a keyboard end as one name in `only`, since the records are looked up by
// name. Registration lets at most one of the two flags be true, so the order of the tests decides
// nothing.
void history(const CliContext& context, const HistoryOptions& options, bool byDevice, bool byName) {
    std::optional<std::string> only;
    if (byDevice)
        only = keyboardNameAt(context, options.device);
    else if (byName)
        only = options.name;
    const auto contents = KeyboardHistory(userFolderOf(context)).read();
    // A problem with the history is told, but the listing goes on with what could be read.
    if (contents.problem)
        std::cerr << "tesseler: " << *contents.problem << '\n';
    // These point into `contents`, which must therefore live until the listing is built.
    std::vector<const KeyboardRecord*> keyboards;
    std::vector<std::string> unknown;
    if (only) {
        // A name without a record is no error here: text says so in a line, csv prints the header
        // alone and json an empty array. `diff --last` throws for the same case.
        if (const KeyboardRecord* keyboard = contents.find(*only))
            keyboards.push_back(keyboard);
        else
            unknown.push_back(*only);
    } else {
        for (const KeyboardRecord& keyboard : contents.keyboards)
            keyboards.push_back(&keyboard);
        if (keyboards.empty() && options.format == "text")
            std::cerr << "tesseler: no download is recorded\n";
    }
    const auto factory = factoryEntries();
    // The check on --format admits three values only, so what is neither csv nor json is text.
    print(options.format == "csv"    ? historyCsv(keyboards, factory)
          : options.format == "json" ? historyJson(keyboards, factory)
                                     : historyText(keyboards, unknown, factory));
}

// One side of a comparison, as the command line named it.
struct Arrangement {
    std::string label;
    std::vector<PresetEntry> slots;
    // Can be true only for --last. It makes diff() end with status 1 even when the slots are
    // equal.
    bool halfWritten = false;
};

// How one side of a difference is shown: the name of its program and the slot where the factory
// arrangement keeps that program, if it has it.
struct Side {
    std::string name;
    std::optional<ArrangementListing::FactorySlot> factorySlot;
};

// An empty entry means that the arrangement on that side lacks the slot, and the result is empty
// too.
std::optional<Side> sideOf(const PresetStore& store, const std::optional<PresetEntry>& entry) {
    if (!entry)
        return std::nullopt;
    Side side{asUtf8(store.nameOf(entry->offset)), std::nullopt};
    // A program is recognised by its data offset, not by the slot it sits in. If bank 0, program 5
    // was given the data that the factory has at bank 2, program 17, the result says 2 and 17.
    const PresetEntry factory = PresetStore::findByOffset(store.factory(), entry->offset);
    if (!factory.isNotFound())
        side.factorySlot = ArrangementListing::FactorySlot{factory.bank, factory.program};
    return side;
}

// `entry` must be the one `side` was made from: past the first test both hold a value, so its
// offset can be read.
std::string sideText(const std::optional<Side>& side, const std::optional<PresetEntry>& entry) {
    if (!side)
        return "(no such slot)";
    if (!side->factorySlot)
        return "(no factory program: data offset " + std::to_string(entry->offset) + ")";
    const std::string slot =
        ArrangementListing::slotText(side->factorySlot->bank, side->factorySlot->program);
    return side->name.empty() ? slot : side->name + " (" + slot + ")";
}

// Equal arrangements give an empty string, so the command then prints nothing and only the exit
// status speaks.
std::string diffText(const PresetStore& store,
                     const std::vector<ArrangementDiff::Difference>& differences) {
    std::string text;
    for (const auto& d : differences)
        text += ArrangementListing::slotText(d.bank, d.program) + "  " +
                sideText(sideOf(store, d.a), d.a) + "  ->  " + sideText(sideOf(store, d.b), d.b) +
                '\n';
    return text;
}

std::string diffCsv(const PresetStore& store,
                    const std::vector<ArrangementDiff::Difference>& differences) {
    // Each side must fill exactly three fields or the columns after it shift. A missing side is
    // `,,`, three empty fields; a program named Pad without a factory slot is `Pad,,`, a name and
    // two empty ones.
    const auto fields = [](const std::optional<Side>& side) {
        if (!side)
            return std::string{",,"};
        return ListingFormat::csvField(side->name) + ',' +
               (side->factorySlot ? std::to_string(side->factorySlot->bank) + ',' +
                                        std::to_string(side->factorySlot->program)
                                  : std::string{","});
    };
    std::string text = "bank,program,a_name,a_factory_bank,a_factory_program,b_name,"
                       "b_factory_bank,b_factory_program\n";
    for (const auto& d : differences)
        text += std::to_string(d.bank) + ',' + std::to_string(d.program) + ',' +
                fields(sideOf(store, d.a)) + ',' + fields(sideOf(store, d.b)) + '\n';
    return text;
}

std::string diffJson(const PresetStore& store,
                     const std::vector<ArrangementDiff::Difference>& differences) {
    // A missing slot is null as a whole, while a program without a factory slot is an object with
    // null numbers. In csv a missing side and a nameless program without a factory slot look the
    // same.
    const auto object = [](const std::optional<Side>& side) {
        if (!side)
            return std::string{"null"};
        return "{\"name\": " + ListingFormat::jsonString(side->name) + ", \"factory_bank\": " +
               (side->factorySlot ? std::to_string(side->factorySlot->bank) : "null") +
               ", \"factory_program\": " +
               (side->factorySlot ? std::to_string(side->factorySlot->program) : "null") + "}";
    };
    std::string text = "[";
    for (std::size_t k = 0; k < differences.size(); ++k) {
        const auto& d = differences[k];
        text += (k == 0 ? "\n  " : ",\n  ");
        text += "{\"bank\": " + std::to_string(d.bank) +
                ", \"program\": " + std::to_string(d.program) +
                ", \"a\": " + object(sideOf(store, d.a)) +
                ", \"b\": " + object(sideOf(store, d.b)) + "}";
    }
    return text + (differences.empty() ? "]\n" : "\n]\n");
}

// The operands in the order given: FILE, --factory, --user or --last NAME, two of them.
struct Operand {
    enum class Kind { file, factory, user, last };
    Kind kind;
    // The path for a file and the keyboard's name for last; empty for the other two kinds.
    std::string value;
};

// Walks the options in the order they were parsed and takes the next unused value from the list
// each belongs to. For `--last X a.txt` it returns last X, then file a.txt, so X becomes side a.
// Options that name no arrangement, such as --format, match no branch and are passed over.
std::vector<Operand> operandsOf(const CLI::App& command, const DiffOptions& options) {
    std::vector<Operand> operands;
    std::size_t file = 0;
    std::size_t last = 0;
    for (const CLI::Option* option : command.parse_order()) {
        if (option == options.file && file < options.files.size())
            operands.push_back({Operand::Kind::file, options.files[file++]});
        else if (option == options.factory)
            operands.push_back({Operand::Kind::factory, {}});
        else if (option == options.user)
            operands.push_back({Operand::Kind::user, {}});
        else if (option == options.last && last < options.lasts.size())
            operands.push_back({Operand::Kind::last, options.lasts[last++]});
    }
    // The two may be any mix of the four kinds, the same kind twice included, so the count can be
    // checked only here and not on a single option.
    if (operands.size() != 2)
        throw UsageError("diff: expected two arrangements to compare (FILE, --factory, --user or "
                         "--last NAME), not " +
                         std::to_string(operands.size()));
    return operands;
}

// `user` is passed separately because the file case overwrites the store's modified arrangement.
// `history` may be null unless the operand is --last.
Arrangement arrangementOf(PresetStore& store, const Presets& user, const Operand& operand,
                          const KeyboardHistory::Contents* history) {
    switch (operand.kind) {
    case Operand::Kind::factory:
        return {"the factory arrangement", store.factory().entries, false};
    case Operand::Kind::user:
        return {"the user's arrangement", user.entries, false};
    case Operand::Kind::file: {
        // The file's lines over the factory arrangement: a file that names some slots only
        // leaves the others as the factory has them.
        store.modified() = store.factory();
        // Whatever the load skips is only reported; the comparison goes on with the rest.
        const ArrangementLoadReport report = store.loadArrangement(operand.value);
        if (report.skipped() > 0)
            std::cerr << "tesseler: " << report.describeSkipped() << '\n';
        // The entries are copied out, since a second FILE operand resets the same arrangement
        // before it loads.
        return {operand.value, store.modified().entries, false};
    }
    case Operand::Kind::last:
        break;
    }
    // Not null here: diff() reads the history before this call whenever an operand is --last.
    const KeyboardRecord* keyboard = history->find(operand.value);
    if (keyboard == nullptr)
        throw std::runtime_error("no download to \"" + operand.value + "\" is recorded");
    if (keyboard->halfWritten())
        std::cerr << "tesseler: \"" << keyboard->name << "\" is " << HistoryEntry::halfWrittenText
                  << " (its last download, " << keyboard->last().localText() << ", "
                  << keyboard->last().outcomeText()
                  << "); compared with the arrangement that download sent\n";
    return {"--last " + operand.value, keyboard->last().slots, keyboard->halfWritten()};
}

void diff(CliContext& context, const CLI::App& command, const DiffOptions& options) {
    // As diff(1) has it: 1 says "they differ", so a failure is 2.
    context.failureStatus = 2;
    // Done before the store is opened, so a wrong command line is told without reading any
    // package.
    const std::vector<Operand> operands = operandsOf(command, options);
    PresetStore store = openStore(context);
    // A copy taken before any operand is loaded. With `diff a.txt --user`, reading the modified
    // arrangement later would compare a.txt with itself.
    const Presets user = store.modified();
    std::optional<KeyboardHistory::Contents> contents;
    for (const Operand& operand : operands) {
        // The history is read once at most, even for two --last operands, and not at all when
        // there is none.
        if (operand.kind == Operand::Kind::last && !contents) {
            contents = KeyboardHistory(userFolderOf(context)).read();
            if (contents->problem)
                std::cerr << "tesseler: " << *contents->problem << '\n';
        }
    }
    const KeyboardHistory::Contents* history = contents ? &*contents : nullptr;
    // Two statements, so that the first operand is loaded, and its notices appear, before the
    // second.
    const Arrangement a = arrangementOf(store, user, operands[0], history);
    const Arrangement b = arrangementOf(store, user, operands[1], history);
    const auto differences = ArrangementDiff::between(a.slots, b.slots);
    print(options.format == "csv"    ? diffCsv(store, differences)
          : options.format == "json" ? diffJson(store, differences)
                                     : diffText(store, differences));
    // A half-written keyboard holds no arrangement at all: it is never the same as another.
    context.successStatus = differences.empty() && !a.halfWritten && !b.halfWritten ? 0 : 1;
}

} // namespace

// A record with an empty download list counts as no record, which has to be settled before last()
// is asked for.
std::string lastDownloadText(const KeyboardRecord* keyboard) {
    if (keyboard == nullptr || keyboard->downloads.empty())
        return "no download recorded";
    const HistoryEntry& last = keyboard->last();
    std::string text = "last download: " + last.localText() + ", " + last.outcomeText();
    if (keyboard->halfWritten())
        text += std::string{"; "} + HistoryEntry::halfWrittenText;
    return text;
}

// CLI11 keeps references to the option members and writes to them while parsing, after this
// function has returned. The shared pointers captured by the callbacks keep the structs alive
// until then; `context` is captured by reference and must outlive the parse.
void registerHistoryCommands(CLI::App& app, CliContext& context) {
    auto history = std::make_shared<HistoryOptions>();
    CLI::App* historyCommand = app.add_subcommand(
        "history", "List the downloads recorded for each keyboard, newest first, and what it "
                   "holds");
    auto* device = historyCommand
                       ->add_option("--device", history->device,
                                    "Only the keyboard of this number, as `devices` numbers them")
                       ->check(ArgumentChecks::keyboardNumber())
                       ->type_name("N");
    auto* name = historyCommand
                     ->add_option("--name", history->name,
                                  "Only the keyboard of this name, as `devices` names it")
                     ->type_name("NAME");
    // CLI11 applies the exclusion in both directions, so one call covers either order.
    device->excludes(name);
    historyCommand
        ->add_option("--format", history->format,
                     "text (default); csv or json: one record per download, with the fields "
                     "keyboard, when (UTC), model, outcome, frames, frames_accepted, "
                     "failed_frame, status, reason, file, slots, changed_slots, in UTF-8")
        ->check(ArgumentChecks::oneOf({"text", "csv", "json"}))
        ->type_name("text|csv|json");
    historyCommand->footer(
        "Every download that sent its first frame is recorded in keyboard-history.json in the "
        "user folder, the last " +
        std::to_string(KeyboardHistory::downloadsKept) +
        " of each keyboard. A keyboard whose "
        "last download failed or was stopped is " +
        HistoryEntry::halfWrittenText + ".");
    // The counts are read inside the callback, because they are still zero while the options are
    // being registered.
    historyCommand->callback([&context, history, device, name] {
        // Qualified because the captured `history` options hide the function of the same name.
        tesseler::history(context, *history, device->count() > 0, name->count() > 0);
    });

    auto options = std::make_shared<DiffOptions>();
    CLI::App* diffCommand = app.add_subcommand(
        "diff", "Compare two arrangements and print the slots in which they differ");
    options->file =
        diffCommand
            ->add_option("FILE", options->files,
                         "An arrangement file; the two arrangements are any two of FILE, "
                         "--factory, --user and --last NAME, in the order given")
            ->type_name("FILE");
    // The two flags store nothing; operandsOf() learns of them from the parse order alone.
    options->factory = diffCommand->add_flag("--factory")->description("The factory arrangement");
    options->user = diffCommand->add_flag("--user")->description(
        "The user's arrangement (the user package file)");
    // An option bound to a vector would take further values by default, so in `--last X a.txt` the
    // file would become a second keyboard name. Refusing extra values leaves one name to each
    // --last.
    options->last = diffCommand
                        ->add_option("--last", options->lasts,
                                     "The arrangement last sent to the keyboard NAME (see "
                                     "`history`)")
                        ->allow_extra_args(false)
                        ->type_name("NAME");
    diffCommand
        ->add_option("--format", options->format,
                     "text (default): \"BANK:PROGRAM  A  ->  B\" per slot; csv or json: the "
                     "fields bank, program, a_name, a_factory_bank, a_factory_program, b_name, "
                     "b_factory_bank, b_factory_program, in UTF-8")
        ->check(ArgumentChecks::oneOf({"text", "csv", "json"}))
        ->type_name("text|csv|json");
    diffCommand->footer("Exit status: 0 the two are the same; 1 they differ, or a keyboard named "
                        "by --last is half-written; 2 the command line is wrong, or an "
                        "arrangement cannot be read.");
    // The callback needs the subcommand itself, since the parse order is kept there.
    diffCommand->callback(
        [&context, options, diffCommand] { diff(context, *diffCommand, *options); });
}

} // namespace tesseler
