// The limits on reading a PDF: the memory budget that a document's MuPDF context allocates
// through (and that the content device charges), and the time limit of a page.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <new>

#include "core/errors.hpp"
#include "pdf/content_device.hpp"
#include "pdf/memory_budget.hpp"
#include "pdf/mupdf_open.hpp"
#include "pdf/pdf_document.hpp"
#include "pdf/render_pdf_page.hpp"
#include "pdf_bombs.hpp"
#include "temp_dir.hpp"
#include "test_pdf.hpp"

namespace quorvane::pdf {
namespace {

using quorvane::testing::TempDir;
using quorvane::testing::TestPage;
using ::testing::HasSubstr;

constexpr std::size_t megabyte = std::size_t{1} << 20;

TEST(MemoryBudget, CountsEveryBlockUntilItIsGivenBack) {
    MemoryBudget budget(megabyte);
    void* a = budget.allocate(100);
    void* b = budget.reallocate(nullptr, 50);  // realloc of nothing is malloc
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const std::size_t both = budget.held();
    EXPECT_GE(both, 150u);
    a = budget.reallocate(a, 4000);
    ASSERT_NE(a, nullptr);
    EXPECT_GE(budget.held(), both + 3900);
    a = budget.reallocate(a, 10);
    EXPECT_LT(budget.held(), both);
    budget.free(a);
    budget.free(b);
    budget.free(nullptr);
    EXPECT_EQ(budget.held(), 0u);
    EXPECT_FALSE(budget.exhausted());
}

TEST(MemoryBudget, RefusesPastTheLimitAndRemembersIt) {
    MemoryBudget budget(megabyte);
    void* most = budget.allocate(megabyte - 4096);
    ASSERT_NE(most, nullptr);
    EXPECT_EQ(budget.allocate(8192), nullptr);
    EXPECT_EQ(budget.reallocate(most, megabyte), nullptr);  // the block stays as it was
    EXPECT_EQ(budget.allocate(std::size_t(-1)), nullptr);
    EXPECT_TRUE(budget.exhausted());
    budget.forget_refusals();
    EXPECT_FALSE(budget.exhausted());
    budget.free(most);
    EXPECT_EQ(budget.held(), 0u);
}

// MuPDF answers a failed allocation by emptying its cache and asking again.
TEST(MemoryBudget, ARefusalMetOnTheNextTryDoesNotCount) {
    MemoryBudget budget(megabyte);
    void* cache = budget.allocate(megabyte / 2);
    EXPECT_EQ(budget.allocate(megabyte * 3 / 4), nullptr);
    EXPECT_TRUE(budget.exhausted());
    budget.free(cache);
    void* retried = budget.allocate(megabyte * 3 / 4);
    ASSERT_NE(retried, nullptr);
    EXPECT_FALSE(budget.exhausted());
    budget.free(retried);
}

TEST(MemoryBudget, AChargePastTheLimitThrowsAndStaysOnRecord) {
    MemoryBudget budget(megabyte);
    {
        const MemoryBudget::Charge charge(budget, megabyte / 2);
        EXPECT_EQ(budget.held(), megabyte / 2);
        EXPECT_THROW(budget.charge(megabyte), std::bad_alloc);
    }
    EXPECT_EQ(budget.held(), 0u);
    // Unlike a refused allocation, which MuPDF may repeat, a refused charge ends the page.
    budget.free(budget.allocate(megabyte / 2));
    EXPECT_TRUE(budget.exhausted());
}

// Everything MuPDF takes for a document (fonts, images, the store, the context itself) goes
// back through the budget when the document and its context are dropped.
TEST(MemoryBudget, MuPdfGivesBackEverythingWhenTheContextGoes) {
    TempDir dir;
    const std::string path = dir.file("doc.pdf");
    TestPage page;
    page.text(72, 72, 12, "Total").rect(50, 100, 300, 200).image(50, 250, 300, 400);
    quorvane::testing::write_test_pdf(path, {page, page});
    MemoryBudget budget(256 * megabyte);
    {
        const OpenedPdf pdf = open_pdf(path, budget);
        EXPECT_GT(budget.held(), 0u);
        fz_context* ctx = pdf.ctx.get();
        FontMetrics fonts(ctx);
        for (int i = 0; i < pdf.page_count; ++i) {
            pdf_page* raw = nullptr;
            mupdf_guarded(ctx, "load", [&] { raw = pdf_load_page(ctx, pdf.doc.get(), i); });
            const PageHandle loaded = mupdf_handle<PageHandle>(ctx, raw);
            PageContent content;
            fz_cookie cookie{};
            read_page_content(ctx, loaded.get(), fz_identity, content, "read", cookie, budget,
                              fonts);
            EXPECT_EQ(content.glyphs.size(), 5u);
        }
    }
    EXPECT_EQ(budget.held(), 0u);
    EXPECT_FALSE(budget.exhausted());
}

std::string failure_of(const std::function<void()>& body) {
    try {
        body();
    } catch (const PdfError& error) {
        return error.what();
    }
    return "no failure";
}

TEST(PdfLimits, PastTheBudgetTheErrorNamesFilePageAndBudget) {
    TempDir dir;
    const std::string path = dir.file("bomb.pdf");
    quorvane::testing::write_file(path, quorvane::testing::jbig2_bomb_pdf(8'000));  // 8 MB
    const PdfLimits limits{.max_memory_bytes = 4 * megabyte};
    EXPECT_EQ(failure_of([&] { (void)PdfDocument(path, limits).page_content(0); }),
              path + " needs more than 4 MB to read page 1");
    EXPECT_EQ(failure_of([&] { (void)PdfDocument(path, limits).render_page(0, 1.0); }),
              path + " needs more than 4 MB to render page 1");
    EXPECT_EQ(failure_of([&] { (void)render_pdf_page(path, 0, 1.5, limits); }),
              path + " needs more than 4 MB to render page 1");
    EXPECT_EQ(failure_of([&] { (void)PdfDocument(path, {.max_memory_bytes = megabyte / 4}); }),
              path + " needs more than 0.25 MB to open");
    // The same page reads under a budget large enough for it.
    EXPECT_NO_THROW((void)PdfDocument(path, {.max_memory_bytes = 64 * megabyte}).page_content(0));
}

TEST(PdfLimits, TheContentKeptFromAPageCountsAgainstTheBudget) {
    TempDir dir;
    const std::string path = dir.file("forms.pdf");
    quorvane::testing::write_file(path, quorvane::testing::form_bomb_pdf(400, 500));
    EXPECT_EQ(failure_of([&] {
                  (void)PdfDocument(path, {.max_memory_bytes = 8 * megabyte}).page_content(0);
              }),
              path + " needs more than 8 MB to read page 1");
    EXPECT_EQ(PdfDocument(path).page_content(0).paths.size(), 200'000u);
}

TEST(PdfLimits, PastItsTimeAPageFailsNamingPageAndLimit) {
    TempDir dir;
    const std::string path = dir.file("nested.pdf");
    quorvane::testing::write_file(path, quorvane::testing::nested_form_pdf(9, 10));
    const PdfLimits limits{.page_timeout = std::chrono::milliseconds(200)};
    const PdfDocument document(path, limits);
    EXPECT_EQ(failure_of([&] { (void)document.page_content(0); }),
              path + " takes longer than 0.2 s to read page 1");
    EXPECT_EQ(failure_of([&] { (void)document.render_page(0, 0.5); }),
              path + " takes longer than 0.2 s to render page 1");
    // The document stays usable: the time is counted afresh for each page.
    EXPECT_THAT(failure_of([&] { (void)document.page_content(1); }), HasSubstr("1 page(s)"));
}

}  // namespace
}  // namespace quorvane::pdf
