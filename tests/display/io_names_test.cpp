// Person names in their forms and cases, nobody and the town, and the language choice.
#include "tests/display/io_fixture.h"

#include "gamestate/gm_beruf.h"

namespace {

// A row gives the form and case digit, the text expected from io_GetCharName, and the text from
// io_GetCharNameLines, which puts $A where the name breaks into a second line.
struct Case {
  int32_t form, case_digit;
  const char* name;
  const char* lines; // null: as in one line
};

} // namespace

TEST_F(IoTest, NameForms) {
  gm_Character& c = person(3, "Hans", "Fuchs");
  // The form 2 rows expect "Lehrling", so the test stops here if the id does not carry grade 1.
  c.beruf = gm_GetBerufId(1, 1);
  ASSERT_EQ(gm_GetBerufGrad(c.beruf), 1);
  c.titel = 2;
  c.amt = 3;
  c.job = 5;
  // Form 2 puts the genitive on the title and leaves the surname bare, while form 3 marks both:
  // "des Freiherrn Hans Fuchs'". In two lines, form 2 also drops the surname.
  const Case cases[] = {
      {1, 0, "Hans", nullptr},
      {1, 2, "Hans'", nullptr},
      {2, 0, "Lehrling Hans Fuchs", "Lehrling$AHans"},
      {2, 2, "des Lehrlings Hans Fuchs", "des Lehrlings$AHans"},
      {3, 0, "Freiherr Hans Fuchs", nullptr},
      {3, 2, "des Freiherrn Hans Fuchs'", nullptr},
      {4, 0, "Ratsherr Hans", "Ratsherr$AHans"},
      {5, 0, "Freiherr", nullptr},
      {6, 0, "Fuchs", nullptr},
      {7, 0, "Hans Fuchs", "Hans$AFuchs"},
      {7, 2, "Hans Fuchs'", "Hans$AFuchs'"},
      {8, 0, "Freiherr Hans", "Freiherr$AHans"},
      {9, 0, "", nullptr},
  };
  for (const Case& k : cases) {
    char out[IO_NAME_SIZE] = "";
    // The case digit comes before the form here, the reverse of their order in Case.
    EXPECT_EQ(io_GetCharName(3, k.case_digit, k.form, out, sizeof out), 1);
    EXPECT_STREQ(out, k.name) << k.form << "/" << k.case_digit;
    char lines[IO_NAME_SIZE] = "";
    io_GetCharNameLines(3, k.case_digit, k.form, lines, sizeof lines);
    EXPECT_STREQ(lines, k.lines ? k.lines : k.name) << k.form << "/" << k.case_digit;
  }
  // Without titles: the secondary title in form 4, the first name alone in forms 2, 3 and 8.
  c.amt = 0, c.titel = 0, c.beruf = 0, c.sex = 1;
  // An empty surname must leave no trailing space behind the first name.
  c.nachname[0] = 0;
  const Case plain[] = {{4, 0, "B\xfcttelin Hans", nullptr}, {2, 0, "Hans", nullptr}, {3, 0, "Hans", nullptr},
                        {8, 2, "Hans'", nullptr}};
  for (const Case& k : plain) {
    char out[IO_NAME_SIZE] = "";
    io_GetCharName(3, k.case_digit, k.form, out, sizeof out);
    EXPECT_STREQ(out, k.name) << k.form;
  }
}

TEST_F(IoTest, GenitiveEndings) {
  // Names ending in s, z, x or ß (\xdf) take a bare apostrophe, others an s: Peter gives Peters,
  // Max gives Max'.
  struct G {
    const char* first;
    const char* genitive;
  } cases[] = {{"Peter", "Peters"}, {"Klaus", "Klaus'"}, {"Fritz", "Fritz'"}, {"Max", "Max'"}, {"Bo\xdf", "Bo\xdf'"}};
  for (const G& g : cases) {
    person(4, g.first, "");
    char out[IO_NAME_SIZE];
    io_GetCharName(4, IO_CASE_GENITIVE, 1, out, sizeof out);
    EXPECT_STREQ(out, g.genitive);
  }
}

TEST_F(IoTest, NobodyUnnamedTownAndBoundedFields) {
  char out[IO_NAME_SIZE];
  // The call returns 0 but still writes a printable word, so a caller may show the buffer
  // unchecked.
  for (int32_t slot : {0xffff, -1, 800, 5}) { // 5 is a free slot
    EXPECT_EQ(io_GetCharName(slot, 0, 1, out, sizeof out), 0);
    EXPECT_STREQ(out, "niemand");
  }
  // The two functions differ for 0xfffe: "Unbekannt" with 1 in one line, "Niemand" with 0 in the
  // other.
  EXPECT_EQ(io_GetCharName(0xfffe, 0, 1, out, sizeof out), 1);
  EXPECT_STREQ(out, "Unbekannt");
  EXPECT_EQ(io_GetCharNameLines(0xfffe, 0, 1, out, sizeof out), 0);
  EXPECT_STREQ(out, "Niemand");

  // The town is known by this pointer and not by its name, so "STADT" must not appear in the
  // output.
  gm_StadtCharacter = &person(7, "STADT", "");
  io_GetCharName(7, 2, 3, out, sizeof out);
  EXPECT_STREQ(out, "Augsburg's");
  io_GetCharNameLines(7, 2, 3, out, sizeof out);
  EXPECT_STREQ(out, "Augsburgs");

  // Name fields from a peer without terminators, and a small output.
  gm_Character& c = person(8, "", "");
  // Filling all 16 bytes leaves no terminator, so reading has to stop at the field's size.
  memset(c.vorname, 'V', sizeof c.vorname);
  memset(c.nachname, 'N', sizeof c.nachname);
  io_GetCharName(8, 0, 7, out, sizeof out);
  EXPECT_EQ(std::string(out), std::string(16, 'V') + " " + std::string(16, 'N'));
  char small[8];
  // Eight bytes hold seven characters and the terminator.
  io_GetCharName(8, 0, 7, small, sizeof small);
  EXPECT_STREQ(small, "VVVVVVV");
}

// Without the world's install call the text engine sees no game: nobody, no town.
TEST_F(IoTest, WithoutTheWorldEveryPersonIsNobody) {
  person(8, "Hans", "Fugger");
  gm_StadtCharacter = &person(7, "STADT", "");
  // The persons stay in place and only the hooks go, which is why slot 8 has its name again after
  // gm_InstallIoHooks.
  io_ResetHooks();
  char out[IO_NAME_SIZE];
  for (int32_t slot : {7, 8}) {
    EXPECT_EQ(io_GetCharName(slot, 0, 1, out, sizeof out), 0);
    EXPECT_STREQ(out, "niemand");
  }
  gm_InstallIoHooks();
  io_GetCharName(8, 0, 7, out, sizeof out);
  EXPECT_STREQ(out, "Hans Fugger");
}

TEST_F(IoTest, LanguageSelection) {
  EXPECT_EQ(io_GetLanguage(), IO_LANGUAGE_NONE);
  EXPECT_EQ(io_SetLanguage("english"), 1);
  EXPECT_STREQ(txt_Language, "english");
  // The capital S is accepted and the text language becomes "spanish", so names match without
  // regard to case.
  EXPECT_EQ(io_SetLanguage("Spanish"), 4);
  EXPECT_EQ(io_SetLanguage("klingon"), IO_LANGUAGE_NONE);
  // The failed call also drops the number 4 chosen before.
  EXPECT_EQ(io_GetLanguage(), IO_LANGUAGE_NONE);
  EXPECT_STREQ(txt_Language, "spanish"); // an unknown name leaves the text language alone
  EXPECT_EQ(io_SetLanguage(nullptr), IO_LANGUAGE_NONE);
}
