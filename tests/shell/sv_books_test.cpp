// The books: the page forms on the four texture pairs, turns of two pages within the page
// count, a turn refused while the last one's animation runs, the visible double page redrawn
// a page a frame, and the books that cannot open (no object, a missing page form, more than
// sixteen pages) leaving nothing behind.
#include <memory>
#include <string>
#include <vector>

#include "engine3d/d3_morph.h"
#include "engine3d/d3_objanim.h"
#include "shell/ingame/sv_books.h"
#include "tests/fixtures/form_writer.h"
#include "tests/fixtures/scene3d/scene_fixture.h"
#include "tests/units/d2.v1/d2_ui_fixture.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d3_tools/d3t_objects.h"

namespace {

class Books : public D2UiTest {
 protected:
  void SetUp() override {
    D2UiTest::SetUp();
    if (HasFatalFailure()) return;
    formw_Win page;
    page.width = 64, page.height = 64;
    write_form("seite", formw_Build({page}, 2));
    const scf_Object o[] = {{"ob_BUCH", D3_TYPE_MESH, nullptr, {0, 0, 0}, 10.0f}};
    ASSERT_EQ(scf_Build(o, 1), 1);
    book_object = d3t_FindSceneObject("ob_BUCH", 1);
    ASSERT_NE(book_object, nullptr);
    d2_ClickId = -1;
  }
  void TearDown() override {
    if (book_object) book_object->draw = nullptr;
    D2UiTest::TearDown();
  }
  sv_Buch* Open(int32_t pages) {
    names.assign(size_t(pages), "seite");
    std::vector<const char*> list;
    for (const std::string& n : names) list.push_back(n.c_str());
    return OpenBook("ob_BUCH", nullptr, pages, list.data());
  }
  static int32_t Forms() {
    int32_t n = 0;
    for (int32_t i = 1; i < 48; ++i) n += d2_GetForm(i) != nullptr;
    return n;
  }
  // The page-turn animation on the book's first track, running or finished.
  void Animation(bool running) {
    draw = std::make_unique<d3_DrawData>();
    stream = std::make_unique<tp_veranimstream>();
    std::snprintf(stream->name, sizeof stream->name, "%s", "Buch_vorblaettern.baf");
    stream->refs = 1;
    d3_MorphSlot& s = draw->lods[0].slots[0];
    s.stream = stream.get();
    s.flags[2] = running ? D3_AF_PLAYING : 0;
    s.flags[1] = running ? 0 : D3_AF_FINISHED;
    book_object->draw = draw.get();
  }
  d3_Object* book_object = nullptr;
  std::vector<std::string> names;
  std::unique_ptr<d3_DrawData> draw;
  std::unique_ptr<tp_veranimstream> stream;
};

TEST_F(Books, TwoPagesTurnNowhereAndFivePagesTwiceEachWay) {
  sv_Buch* b = Open(2);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(sv_BookNextPage(b), 0);
  EXPECT_EQ(sv_BookPrevPage(b), 0);
  EXPECT_EQ(b->current, 0);
  sv_CloseBook(b);
  EXPECT_EQ(Forms(), 0);

  b = Open(5);
  ASSERT_NE(b, nullptr);
  // Opening: the first three pages shown, from the fourth on disabled.
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(d2_GetForm(b->pages[i])->enabled, i < 3 ? 1 : 0) << i;
  struct Step {
    int32_t (*turn)(sv_Buch*);
    int32_t result, current;
  };
  const Step steps[] = {{sv_BookNextPage, 1, 2}, {sv_BookNextPage, 1, 4}, {sv_BookNextPage, 0, 4},
                        {sv_BookPrevPage, 1, 2}, {sv_BookPrevPage, 1, 0}, {sv_BookPrevPage, 0, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.current);
    EXPECT_EQ(s.turn(b), s.result);
    EXPECT_EQ(b->current, s.current);
  }
  // The frame step keeps only the visible double page.
  sv_BookNextPage(b);
  sv_UpdateBook(b);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(d2_GetForm(b->pages[i])->enabled, i == 2 || i == 3 ? 1 : 0) << i;
  EXPECT_TRUE(b->redraw_right); // the left page was redrawn, the right one is next
  sv_UpdateBook(b);
  EXPECT_FALSE(b->redraw_right);
  sv_CloseBook(b);
  EXPECT_EQ(Forms(), 0);
}

TEST_F(Books, ATurnWhileTheAnimationRunsIsRefused) {
  sv_Buch* b = Open(5);
  ASSERT_NE(b, nullptr);
  Animation(true);
  EXPECT_EQ(sv_BookTurning(b), 1);
  EXPECT_EQ(sv_BookNextPage(b), 0);
  EXPECT_EQ(b->current, 0);
  // Finished, it is taken off and the turn goes.
  Animation(false);
  EXPECT_EQ(sv_BookTurning(b), 0);
  Animation(false);
  EXPECT_EQ(sv_BookNextPage(b), 1);
  EXPECT_EQ(b->current, 2);
  EXPECT_EQ(draw->lods[0].slots[0].stream, nullptr);
  book_object->draw = nullptr;
  // The buttons turn the pages.
  d2_ClickId = SV_BOOK_BUTTON_PREV;
  sv_HandleBookButtons(b);
  EXPECT_EQ(b->current, 0);
  d2_ClickId = SV_BOOK_BUTTON_NEXT;
  sv_HandleBookButtons(b);
  EXPECT_EQ(b->current, 4); // the held button asks once more and no animation runs here
  d2_ClickId = -1;
  sv_CloseBook(b);
}

TEST_F(Books, ABookThatCannotOpenLeavesNothing) {
  // A missing page form: none, and the forms loaded before it closed again.
  const char* missing[] = {"seite", "seite", "keine"};
  EXPECT_EQ(OpenBook("ob_BUCH", nullptr, 3, missing), nullptr);
  EXPECT_EQ(Forms(), 0);
  // No such object.
  const char* one[] = {"seite"};
  EXPECT_EQ(OpenBook("ob_KEIN_BUCH", nullptr, 1, one), nullptr);
  // Seventeen pages do not fit the page table: refused before anything loads.
  EXPECT_EQ(Open(SV_BOOK_PAGES + 1), nullptr);
  EXPECT_EQ(Forms(), 0);
  sv_Buch* b = Open(SV_BOOK_PAGES);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Forms(), SV_BOOK_PAGES);
  sv_CloseBook(b);
  EXPECT_EQ(Forms(), 0);
}

TEST_F(Books, FourTexturePairsServeEveryPage) {
  const int32_t pairs[] = {1, 2, 3, 4, 1, 2, 3, 4, 1};
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(sv_BookTexturePair(i), pairs[i]) << i;
}

} // namespace
