// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "FileContents.h"
#include "PdfText.h"
#include "ProgramResult.h"
#include "TempFolder.h"
#include "presets/PresetStore.h"

#include <gtest/gtest.h>

namespace tesseler {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the real program as a child process on a throwaway user folder and checks what `list` and
// `chart` write: list output as strings, charts through the text extracted from the PDF. Every
// test begins after SetUp's assign, so 7:0 already differs from the factory, and a later command
// sees the folder as the earlier ones left it. Expected names come from a separate factory store
// instead of being spelled out. The path here is of an optional tool: the paper size is checked
// only where it exists.
const fs::path pdfinfo = "/usr/bin/pdfinfo";

// `tesseler list --format` and `tesseler chart` on an arrangement with one changed slot:
// 7:0 plays the program of 7:5.
class ListAndChartTest : public ::testing::Test {
protected:
    // A failed assign is fatal here, so the test body, which counts on the changed slot, does not
    // run.
    void SetUp() override { ASSERT_EQ(tesseler({"assign", "7:0", "7:5"}).status, 0); }

    // Declared before the members built from it: they are initialised in this order and destroyed
    // in reverse, so the folder outlives the store.
    test::TempFolder temp;
    const fs::path user = temp / "user";
    // Made in a member initialiser so that the folder is there before SetUp, whose assign already
    // names it.
    const bool userFolderMade =
        fs::create_directory(user); // --user-folder names an existing folder
    // Has a folder of its own, so that looking up an expected name does not go through the folder
    // the commands change.
    const PresetStore factory{temp / "factory"};

    // The option goes in front of the command: {"list"} runs as `--user-folder <user> list`.
    test::ProgramResult tesseler(std::vector<std::string> args) {
        args.insert(args.begin(), {"--user-folder", user.string()});
        return test::runProgram(TESSELER_BINARY, args, temp.path(), 60s);
    }
    // Finds the factory's entry for the slot and reads the name at its data offset. After SetUp,
    // slot 7:0 is therefore expected to show nameAt(7, 5), not nameAt(7, 0).
    std::string nameAt(int bank, int program) const {
        return factory.nameOf(PresetStore::findBySlot(factory.factory(), bank, program).offset);
    }
    std::string pdfText(const fs::path& pdf) { return test::pdfText(pdf, temp.path()); }
};

TEST_F(ListAndChartTest, ListFormatsCarryTheSameSlots) {
    const auto text = tesseler({"list"});
    // Text is the default, so asking for it by name must change nothing.
    EXPECT_EQ(tesseler({"list", "--format", "text"}).out, text.out);

    const auto csv = tesseler({"list", "--format", "csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    // 7:0 shows the name and factory slot of the program it plays now, 7:5, hence true; 7:1 still
    // plays its own, hence false.
    EXPECT_TRUE(csv.out.starts_with("bank,program,name,factory_bank,factory_program,changed\n"
                                    "7,0," +
                                    nameAt(7, 5) + ",7,5,true\n7,1," + nameAt(7, 1) +
                                    ",7,1,false\n"))
        << csv.out.substr(0, 200);
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 204); // header + 203 slots

    const auto json = tesseler({"list", "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_TRUE(json.out.starts_with("[\n  {\"bank\": 7, \"program\": 0, \"name\": \"" +
                                     nameAt(7, 5) +
                                     "\", \"factory_bank\": 7, \"factory_program\": 5, "
                                     "\"changed\": true},\n"))
        << json.out.substr(0, 200);

    const auto wrong = tesseler({"list", "--format", "xml"});
    // An unknown format must fail, and the message must repeat the rejected word.
    EXPECT_NE(wrong.status, 0);
    EXPECT_NE(wrong.err.find("xml"), std::string::npos) << wrong.err;
}

TEST_F(ListAndChartTest, ChartPdfHoldsTheBanksAndMarksTheChangedSlot) {
    const fs::path pdf = temp / "chart.pdf";
    const auto made = tesseler({"chart", pdf.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string text = pdfText(pdf);
    for (const std::string& expected :
         {std::string("Bank chart"), std::string("Arrangement: your arrangement (/"),
          std::string("1 slot changed from the factory"), std::string("Page 1 of 4"),
          std::string("* changed from the factory arrangement"), std::string("Bank 7 / Keys Bank"),
          std::string("Bank 0 / GM Bank"), std::string("Bank 128 / GM Drums"),
          "* 000 " + nameAt(7, 5), "(factory: " + nameAt(7, 0) + ")", "001 " + nameAt(7, 1)}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
}

// The factory's chart has nothing changed to count or explain; a changed slot whose factory
// program has no name is told by its slot number.
TEST_F(ListAndChartTest, ChartSaysOnlyWhatHolds) {
    const fs::path factoryPdf = temp / "factory.pdf";
    // The user folder still holds the changed 7:0; --factory has to leave it out of the chart.
    ASSERT_EQ(tesseler({"chart", factoryPdf.string(), "--factory"}).status, 0);
    const std::string factoryText = pdfText(factoryPdf);
    EXPECT_NE(factoryText.find("Arrangement: the factory arrangement"), std::string::npos);
    EXPECT_EQ(factoryText.find("changed"), std::string::npos) << factoryText;
    EXPECT_EQ(factoryText.find("* "), std::string::npos) << factoryText;

    ASSERT_EQ(tesseler({"assign", "128:100", "7:0"}).status, 0);
    const fs::path pdf = temp / "chart.pdf";
    ASSERT_EQ(tesseler({"chart", pdf.string()}).status, 0);
    const std::string text = pdfText(pdf);
    EXPECT_NE(text.find("(factory: 128:100)"), std::string::npos) << text;
    EXPECT_EQ(text.find("(factory: )"), std::string::npos) << text;
    // SetUp's 7:0 and this 128:100 make two, which also takes the plural.
    EXPECT_NE(text.find("2 slots changed from the factory"), std::string::npos) << text;
}

TEST_F(ListAndChartTest, ChartOfAnArrangementFileOnLetterPaperLeavesTheUserPackageAlone) {
    const fs::path file = temp / "Live set, 2026.tessel";
    test::writeText(file, "7,1,7,9\r\n");
    // SetUp's assign is already in this file, so equal bytes afterwards show that the chart
    // neither stored the arrangement here nor reset it.
    const auto before = test::fileBytes(user / "modified.bin");
    const fs::path pdf = temp / "letter.pdf";
    const auto made =
        tesseler({"chart", pdf.string(), "--paper", "letter", "--arrangement", file.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(test::fileBytes(user / "modified.bin"), before);
    const std::string text = pdfText(pdf);
    EXPECT_NE(text.find("Arrangement: Live set, 2026.tessel"), std::string::npos) << text;
    EXPECT_NE(text.find("* 001 " + nameAt(7, 9)), std::string::npos) << text;
    // The file names 7:1 only: 7:0 is the factory's again.
    EXPECT_NE(text.find("000 " + nameAt(7, 0)), std::string::npos) << text;
    // 7:0 is changed in the user package, so a star here would mean that the chart mixed it with
    // the file.
    EXPECT_EQ(text.find("* 000"), std::string::npos) << text;
    if (fs::exists(pdfinfo)) {
        const auto info = test::runProgram(pdfinfo, {pdf.string()}, temp.path());
        // Letter paper is 8.5 by 11 inches; at 72 points an inch that is 612 by 792.
        EXPECT_NE(info.out.find("612 x 792 pts (letter)"), std::string::npos) << info.out;
    }

    EXPECT_NE(tesseler({"chart", (temp / "no folder" / "x.pdf").string()}).status, 0);
}

} // namespace
} // namespace tesseler
