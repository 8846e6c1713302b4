// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "ArrangementCommands.h"

#include "ArgumentChecks.h"
#include "ListingFormat.h"
#include "SlotArgument.h"
#include "presets/ArrangementListing.h"
#include "presets/PresetStore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

namespace tesseler {

namespace {

// Option values live as long as the callbacks that read them.
struct ArrangementOptions {
    // One object serves all the commands registered below, each reading only its own fields: save
    // and load share file, and assign alone uses slot, from and fromModified.
    bool factory = false;
    std::string format = "text";
    std::string slot;
    std::string from;
    bool fromModified = false;
    std::filesystem::path file;
};

// Tells the user when the store had to replace a bad user package file, and fails when there is
// none to work on.
void checkOpened(const PresetStore& store) {
    // Three outcomes: no bad file, nothing to say; a bad one replaced, a notice and the command
    // goes on; a bad one that could not be replaced, an exception.
    if (const auto& replacement = store.replacedUserPackage()) {
        if (!replacement->replaced) {
            throw std::runtime_error(replacement->describe());
        }
        // On standard error, so that a list or an arrangement written to standard output holds
        // nothing else.
        std::cerr << "tesseler: " << replacement->describe() << '\n';
    }
    std::error_code error;
    // With the error code, a path that cannot be examined counts as no file and gets the message
    // below, where the other overload would throw a filesystem error of its own.
    if (!std::filesystem::is_regular_file(store.userPackagePath(), error)) {
        throw std::runtime_error("the user package file " + store.userPackagePath().string() +
                                 " does not exist and cannot be created");
    }
}

} // namespace

std::filesystem::path userFolderOf(const CliContext& context) {
    return context.userFolder ? *context.userFolder : PresetStore::defaultUserFolder();
}

PresetStore openStore(const CliContext& context) {
    PresetStore store(userFolderOf(context));
    checkOpened(store);
    return store;
}

namespace {

// A store for a read-modify-write: the folder's lock is held from the first read until the
// object goes, so that another command or a window cannot write in between.
struct LockedStore {
    // Declared before the store, whose constructor takes it. Members are destroyed in reverse, so
    // this hold on the lock is given up only after the store is gone.
    std::shared_ptr<UserFolderLock> lock;
    PresetStore store;

    // If checkOpened throws, the members already built are destroyed, so a failed opening does not
    // keep this hold on the lock.
    explicit LockedStore(const std::filesystem::path& folder)
        : lock(UserFolderLock::take(folder)), store(folder, lock) {
        checkOpened(store);
    }
};

// Turns a failed write into an exception, so that a command cannot end as if its change had been
// stored.
void writeOrFail(const PresetStore& store) {
    const PackageWriteOutcome outcome = store.writeUserPackage();
    if (!outcome.written()) {
        throw std::runtime_error(outcome.describe());
    }
}

void list(const CliContext& context, const ArrangementOptions& options) {
    const PresetStore store = openStore(context);
    const auto slots =
        ArrangementListing::of(store, options.factory ? store.factory() : store.modified());
    // The option's check lets only text, csv and json through, so the last branch stands for text.
    const std::string text = options.format == "csv"    ? ListingFormat::csv(slots)
                             : options.format == "json" ? ListingFormat::json(slots)
                                                        : ListingFormat::text(slots);
    // Cleared first, so that an error left by an earlier call is not named as the cause. The flush
    // makes a full disk or a closed pipe show up here, while it can still be reported, and not at
    // exit.
    errno = 0;
    std::cout << text << std::flush;
    if (!std::cout) {
        // Kept before the message is built, as making strings may change errno.
        const int error = errno;
        throw std::runtime_error(std::string("cannot write the list") +
                                 (error != 0 ? std::string(": ") + std::strerror(error) : ""));
    }
}

// Copies the offset and size of a program found at one slot to another slot, then writes the
// package. For "assign 0:5 0:9" the program is looked up at 0:9 and given to 0:5. Each check that
// can fail comes before assignSlot, so a refused command changes nothing in the arrangement.
void assign(const CliContext& context, const ArrangementOptions& options) {
    const SlotArgument target = SlotArgument::parse(options.slot);
    const SlotArgument from = SlotArgument::parse(options.from);
    LockedStore locked(userFolderOf(context));
    PresetStore& store = locked.store;
    // The target must be in the user's arrangement already; assign does not add slots.
    if (PresetStore::findBySlot(store.modified(), target.bank, target.program).isNotFound()) {
        throw std::runtime_error("the arrangement has no slot " + options.slot);
    }
    // Only the source of the program varies; the target is in the user's arrangement either way.
    const Presets& source = options.fromModified ? store.modified() : store.factory();
    const PresetEntry program = PresetStore::findBySlot(source, from.bank, from.program);
    if (program.isNotFound()) {
        throw std::runtime_error(std::string("no program answers at ") + options.from + " in the " +
                                 (options.fromModified ? "user's" : "factory") + " arrangement");
    }
    PresetStore::assignSlot(store.modified(), target.bank, target.program, program.offset,
                            program.size);
    // Still under the lock taken above, so what is written rests on the arrangement that was read.
    writeOrFail(store);
}

void reset(const CliContext& context) {
    // Goes through checkOpened as well, so without a usable package file it throws before anything
    // is reset.
    LockedStore locked(userFolderOf(context));
    locked.store.resetUserPackage();
}

// "-" for FILE: standard output or input, as for other commands that read and write files.
bool isStandardStream(const std::filesystem::path& file) {
    // Compares the path as given, so "./-" still names a file called "-".
    return file == "-";
}

// Reads through openStore, since the user package is not changed and no lock is needed beyond the
// reading.
void save(const CliContext& context, const ArrangementOptions& options) {
    const PresetStore store = openStore(context);
    if (!isStandardStream(options.file)) {
        store.saveArrangement(options.file);
        return;
    }
    errno = 0;
    std::cout << store.arrangementText() << std::flush;
    if (!std::cout) {
        const int error = errno;
        throw std::runtime_error(std::string("cannot write the arrangement") +
                                 (error != 0 ? std::string(": ") + std::strerror(error) : ""));
    }
}

// Standard input up to one byte more than any arrangement, which tells one that is too large.
std::string readStandardInput() {
    std::string text;
    char buffer[65536];
    // Goes on until the text is larger than the limit, so an endless pipe is not read for ever.
    // Input of exactly the limit is read once more, which shows whether it ends there.
    while (text.size() <= PresetStore::largestArrangement) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, stdin);
        text.append(buffer, got);
        // A short count from fread means the end or an error; ferror after the loop tells which.
        if (got < sizeof buffer)
            break;
    }
    if (std::ferror(stdin))
        throw std::runtime_error(std::string("cannot read the standard input: ") +
                                 std::strerror(errno));
    return text;
}

void load(const CliContext& context, const ArrangementOptions& options) {
    // Read before the lock is taken: a pipe may take its time.
    const std::string input = isStandardStream(options.file) ? readStandardInput() : std::string{};
    LockedStore locked(userFolderOf(context));
    // If loading throws, the write below is not reached and the package file keeps its content.
    const ArrangementLoadReport report =
        isStandardStream(options.file) ? locked.store.loadArrangementText(input, "standard input")
                                       : locked.store.loadArrangement(options.file);
    // Written before skipped entries are mentioned: they are a notice, not a failure, and the
    // notice appears only once the rest is stored.
    writeOrFail(locked.store);
    if (report.skipped() > 0) {
        std::cerr << "tesseler: " << report.describeSkipped() << '\n';
    }
}

} // namespace

void registerArrangementCommands(CLI::App& app, CliContext& context) {
    // Shared with the callbacks, which CLI11 runs during parsing, after this function has
    // returned. The context is captured by reference instead, so the caller must keep it alive
    // until parsing is done.
    auto options = std::make_shared<ArrangementOptions>();

    CLI::App* listCommand =
        app.add_subcommand("list", "Show the user's arrangement in display order, one slot a line");
    listCommand->add_flag("--factory", options->factory, "Show the factory arrangement instead");
    listCommand
        ->add_option("--format", options->format,
                     "text (default): one slot a line; csv or json: the fields bank, program, "
                     "name, factory_bank, factory_program, changed, in UTF-8")
        ->check(ArgumentChecks::oneOf({"text", "csv", "json"}))
        ->type_name("text|csv|json");
    listCommand->callback([&context, options] { list(context, *options); });

    CLI::App* assignCommand = app.add_subcommand(
        "assign", "Give a slot the program that answers at another slot, and write the user "
                  "package file");
    // Names without dashes are positional and are filled in the order they are added, so the
    // target must stay ahead of the source.
    assignCommand->add_option("BANK:PROGRAM", options->slot, "The slot to change")
        ->required()
        ->check(ArgumentChecks::slot());
    assignCommand
        ->add_option("FROM_BANK:FROM_PROGRAM", options->from,
                     "The slot whose program it gets (in the factory arrangement)")
        ->required()
        ->check(ArgumentChecks::slot());
    assignCommand->add_flag("--from-modified", options->fromModified,
                            "Take the program from the user's arrangement instead");
    assignCommand->callback([&context, options] { assign(context, *options); });

    CLI::App* resetCommand = app.add_subcommand("reset", "Go back to the factory arrangement");
    resetCommand->callback([&context] { reset(context); });

    CLI::App* saveCommand = app.add_subcommand("save", "Save the user's arrangement to a file");
    saveCommand
        ->add_option("FILE", options->file,
                     "Arrangement file to write, or - for the standard output")
        ->required();
    saveCommand->callback([&context, options] { save(context, *options); });

    CLI::App* loadCommand = app.add_subcommand(
        "load", "Load an arrangement file and write it to the user package file");
    // Bound to the same field as save's FILE; load reads from it where save writes.
    loadCommand
        ->add_option("FILE", options->file, "Arrangement file to read, or - for the standard input")
        ->required();
    loadCommand->callback([&context, options] { load(context, *options); });
}

} // namespace tesseler
