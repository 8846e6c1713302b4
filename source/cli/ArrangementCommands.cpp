#include "ArrangementCommands.h"

#include "SlotArgument.h"
#include "presets/PresetStore.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

namespace tesseler {

namespace {

// Option values live as long as the callbacks that read them.
struct ArrangementOptions {
    bool factory = false;
    std::string slot;
    std::string from;
    bool fromModified = false;
    std::filesystem::path file;
};

// Opens the store on the chosen user folder and tells the user when it had to replace a bad user
// package file.
PresetStore openStore(const CliContext& context) {
    PresetStore store = context.userFolder ? PresetStore(*context.userFolder) : PresetStore();
    if (const auto& replacement = store.replacedUserPackage()) {
        if (!replacement->replaced) {
            throw std::runtime_error(replacement->describe());
        }
        std::cerr << "tesseler: " << replacement->describe() << '\n';
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(store.userPackagePath(), error)) {
        throw std::runtime_error("the user package file " + store.userPackagePath().string() +
                                 " does not exist and cannot be created");
    }
    return store;
}

void writeOrFail(const PresetStore& store) {
    const PackageWriteOutcome outcome = store.writeUserPackage();
    if (!outcome.written()) {
        throw std::runtime_error(outcome.describe());
    }
}

std::string slotLabel(const PresetEntry& entry) {
    char numbers[32];
    std::snprintf(numbers, sizeof numbers, "%03d:%03d", entry.bank, entry.program);
    return numbers;
}

void list(const CliContext& context, const ArrangementOptions& options) {
    const PresetStore store = openStore(context);
    const Presets& presets = options.factory ? store.factory() : store.modified();
    std::string text;
    for (const PresetEntry& entry : PresetStore::sortedForDisplay(presets)) {
        text += slotLabel(entry);
        if (const std::string name = store.nameOf(entry.offset); !name.empty()) {
            text += ' ' + name;
        }
        text += '\n';
    }
    std::cout << text << std::flush;
}

void assign(const CliContext& context, const ArrangementOptions& options) {
    const SlotArgument target = SlotArgument::parse(options.slot);
    const SlotArgument from = SlotArgument::parse(options.from);
    PresetStore store = openStore(context);
    if (PresetStore::findBySlot(store.modified(), target.bank, target.program).isNotFound()) {
        throw std::runtime_error("the arrangement has no slot " + options.slot);
    }
    const Presets& source = options.fromModified ? store.modified() : store.factory();
    const PresetEntry program = PresetStore::findBySlot(source, from.bank, from.program);
    if (program.isNotFound()) {
        throw std::runtime_error(std::string("no program answers at ") + options.from + " in the " +
                                 (options.fromModified ? "user's" : "factory") + " arrangement");
    }
    PresetStore::assignSlot(store.modified(), target.bank, target.program, program.offset,
                            program.size);
    writeOrFail(store);
}

void reset(const CliContext& context) {
    PresetStore store = openStore(context);
    std::error_code error;
    std::filesystem::remove(store.userPackagePath(), error);
    if (error) {
        throw std::runtime_error("cannot delete " + store.userPackagePath().string() + ": " +
                                 error.message());
    }
    store.reloadModified();
    if (!std::filesystem::is_regular_file(store.userPackagePath(), error)) {
        throw std::runtime_error("cannot create " + store.userPackagePath().string());
    }
}

void save(const CliContext& context, const ArrangementOptions& options) {
    openStore(context).saveArrangement(options.file);
}

void load(const CliContext& context, const ArrangementOptions& options) {
    PresetStore store = openStore(context);
    store.loadArrangement(options.file);
    writeOrFail(store);
}

} // namespace

void registerArrangementCommands(CLI::App& app, CliContext& context) {
    auto options = std::make_shared<ArrangementOptions>();

    CLI::App* listCommand =
        app.add_subcommand("list", "Show the user's arrangement in display order, one slot a line");
    listCommand->add_flag("--factory", options->factory, "Show the factory arrangement instead");
    listCommand->callback([&context, options] { list(context, *options); });

    CLI::App* assignCommand = app.add_subcommand(
        "assign", "Give a slot the program that answers at another slot, and write the user "
                  "package file");
    assignCommand->add_option("BANK:PROGRAM", options->slot, "The slot to change")->required();
    assignCommand
        ->add_option("FROM_BANK:FROM_PROGRAM", options->from,
                     "The slot whose program it gets (in the factory arrangement)")
        ->required();
    assignCommand->add_flag("--from-modified", options->fromModified,
                            "Take the program from the user's arrangement instead");
    assignCommand->callback([&context, options] { assign(context, *options); });

    CLI::App* resetCommand = app.add_subcommand("reset", "Go back to the factory arrangement");
    resetCommand->callback([&context] { reset(context); });

    CLI::App* saveCommand = app.add_subcommand("save", "Save the user's arrangement to a file");
    saveCommand->add_option("FILE", options->file, "Arrangement file to write")->required();
    saveCommand->callback([&context, options] { save(context, *options); });

    CLI::App* loadCommand = app.add_subcommand(
        "load", "Load an arrangement file and write it to the user package file");
    loadCommand->add_option("FILE", options->file, "Arrangement file to read")->required();
    loadCommand->callback([&context, options] { load(context, *options); });
}

} // namespace tesseler
