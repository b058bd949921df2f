// Pictures from web servers: the HTTP(S) creator against real local servers, on
// its own and inside the data layer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "OvControl.h"
#include "OvData.h"
#include "OvJpegSample.h"
#include "OvLog.h"
#include "Pixmere.h"
#include "QrHttp.h"
#include "QrTestServer.h"
#include "data/OvStreamCreatorList.h"

// The default body limit must take the largest honest picture file.
static_assert(QR_HTTP_MAX_BODY >= 4 * PX_MAX_PIXELS + 138, "a 32-bit BMP of the largest picture");

namespace {

using Clock = std::chrono::steady_clock;
// Picture i's kind is i % 3 (0 JPEG, 1 PNG, 2 BMP), the same rule Name and SetUpTestSuite use, so
// 24 gives eight pictures of each kind.
constexpr int kPictures = 24;  // JPEG, PNG and BMP in turn

// A file that cannot be opened yields an empty vector rather than an error, so a comparison
// against it fails instead of throwing.
std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads exactly the size the stream reports, then hands the stream back to the creator that made
// it; the stream must not be touched after this call.
std::vector<unsigned char> Drain(CQrStreamCreator& creator, CQrReadStream* stream) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(stream->GetSize()));
    EXPECT_EQ(stream->ReadExact(bytes.data(), stream->GetSize()), QR_OK);
    creator.FreeStream(stream);
    return bytes;
}

// Keeps what a creator reports.
struct Reports {
    std::mutex lock;
    std::vector<int> codes;
    // The returned function captures this, so the Reports must outlive any creator holding it;
    // each call keeps only the code and takes the lock so that calls from several threads do not
    // race on the vector.
    QrReportFn Fn() {
        return [this](const char*, const char*, int code, const char*, int) {
            std::lock_guard<std::mutex> guard(lock);
            codes.push_back(code);
        };
    }
};

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Waits (at most 20 s) until ready() holds.
template <class Ready>
bool WaitFor(Ready ready) {
    // Polls every 5 ms and evaluates ready at least once; false only when the 20 s deadline has
    // passed with ready still false.
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (!ready()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class HttpTest : public testing::Test {
protected:
    // Pictures p0..p23 and one plain server for the whole suite.
    static void SetUpTestSuite() {
        // Every picture starts as a JPEG 96 + i pixels wide and 64 high, e.g. p5.jpg is 101 x 64;
        // the JPEG stays on disk for every i, so Picture(0, "jpg") exists even though p0 is served
        // as JPEG and p1 or p2 are re-saved from their decoded JPEGs.
        s_pFolder = new QrTempDir;
        for (int i = 0; i < kPictures; ++i) {
            const std::string jpeg = Picture(i, "jpg");
            OvWriteFile(jpeg.c_str(), OvMakePhotoJpeg(96 + i, 64, i, 80));
            CPxImageData24 image;
            image.LoadImageA(jpeg.c_str(), nullptr, 0);
            if (i % 3 == 1)
                PxSavePng(image, Picture(i, "png").c_str());
            if (i % 3 == 2)
                PxSaveBmp(image, Picture(i, "bmp").c_str());
        }
        // The server is started only after all files are written and serves the folder for the
        // whole suite.
        s_pServer = new QrTestServer(s_pFolder->Path());
    }
    static void TearDownTestSuite() {
        delete s_pServer;
        delete s_pFolder;
    }
    void SetUp() override { ASSERT_TRUE(s_pServer->IsRunning()); }

    // Gives the served file name of picture i, e.g. Name(4) is "p4.png" and Name(5) is "p5.bmp".
    static std::string Name(int i) {
        static const char* const kinds[] = {"jpg", "png", "bmp"};
        return "p" + std::to_string(i) + "." + kinds[i % 3];
    }
    static std::string Picture(int i, const char* kind) {
        return s_pFolder->Path() + "/p" + std::to_string(i) + "." + kind;
    }

    static QrTempDir* s_pFolder;
    static QrTestServer* s_pServer;
};

QrTempDir* HttpTest::s_pFolder = nullptr;
QrTestServer* HttpTest::s_pServer = nullptr;

// ---------------------------------------------------------------------------
// The creator on its own
// ---------------------------------------------------------------------------

TEST_F(HttpTest, OtherNamesAreLeftToOtherCreators) {
    Reports reports;
    CQrHttpSettings settings;
    settings.m_Report = reports.Fn();
    CQrHttpStreamCreator creator(settings);
    // Only names that begin with an http or https scheme are taken; a null or empty name, a bare
    // file name, a scheme embedded later in a path, another scheme or a malformed one all return
    // null without counting a load or sending a report.
    for (const char* name :
         {static_cast<const char*>(nullptr), "", "p0.jpg", "/tmp/http://x",
          "ftp://127.0.0.1/p0.jpg", "file:///etc/passwd", "http:/x", "httpx://x"})
        EXPECT_EQ(creator.CreateStream(name), nullptr) << (name ? name : "null");
    EXPECT_EQ(creator.GetStats().m_nLoads, 0);
    EXPECT_TRUE(reports.codes.empty());
    // The scheme is recognised in upper case too.
    EXPECT_TRUE(CQrHttpStreamCreator::IsHttpName("HTTPS://example.org/a.png"));
}

// Every fault fails the load alone, quickly, with one report of its kind; a chain
// of redirects within the limit still loads, and so does a body whose trailer holds
// a line like a status line.
TEST_F(HttpTest, FaultsFailInBoundedTime) {
    const struct {
        std::string url;
        int code;
    } cases[] = {
        {s_pServer->Url("fault/redirect/5/p0.jpg"), QR_OK},
        {s_pServer->Url("fault/trailer/p0.jpg"), QR_OK},
        {s_pServer->Url("fault/trickle"), QR_E_HTTP_TIMEOUT},
        {s_pServer->Url("fault/stall"), QR_E_HTTP_TIMEOUT},
        {s_pServer->Url("fault/short"), QR_E_HTTP_TRANSFER},
        {s_pServer->Url("fault/status/404"), QR_E_HTTP_STATUS},
        {s_pServer->Url("fault/status/500"), QR_E_HTTP_STATUS},
        {s_pServer->Url("fault/redirect/6/p0.jpg"), QR_E_HTTP_REDIRECT},
        {s_pServer->Url("fault/loop"), QR_E_HTTP_REDIRECT},
        {s_pServer->Url("fault/to-file"), QR_E_HTTP_REDIRECT},
        {s_pServer->Url("fault/huge"), QR_E_HTTP_TOO_LARGE},
        {s_pServer->Url("fault/endless"), QR_E_HTTP_TOO_LARGE},
        {"http://127.0.0.1:1/p0.jpg", QR_E_HTTP_CONNECT},
    };
    Reports reports;
    CQrHttpSettings settings;
    // Tight limits make the trickle and stall cases time out, and the huge and endless bodies
    // exceed 1 MiB, well inside the 4 s bound checked per case.
    settings.m_nStallMs = 300;
    settings.m_nTransferMs = 1500;
    settings.m_nMaxBody = 1 << 20;
    settings.m_Report = reports.Fn();
    CQrHttpStreamCreator creator(settings);
    for (const auto& c : cases) {
        // Cleared per case so each case is judged only by its own reports.
        reports.codes.clear();
        const auto start = Clock::now();
        CQrReadStream* stream = creator.CreateStream(c.url.c_str());
        EXPECT_LT(MsSince(start), 4000) << c.url;
        // Five redirects and the trailer case must deliver exactly the bytes of p0.jpg with no
        // report; six redirects already fail, so the limit lies between.
        if (c.code == QR_OK) {
            ASSERT_NE(stream, nullptr) << c.url;
            EXPECT_EQ(Drain(creator, stream), ReadFile(Picture(0, "jpg")));
            EXPECT_TRUE(reports.codes.empty());
            continue;
        }
        EXPECT_EQ(stream, nullptr) << c.url;
        EXPECT_EQ(reports.codes, std::vector<int>{c.code}) << c.url;
    }
    // 13 cases, of which 2 succeed, so 11 failures are counted.
    EXPECT_EQ(creator.GetStats().m_nFailures, static_cast<std::int64_t>(std::size(cases) - 2));
}

TEST_F(HttpTest, HttpsPeerIsVerified) {
    QrTempDir tls;
    QrTestServer server(s_pFolder->Path(), tls.Path());
    ASSERT_TRUE(server.IsRunning());
    const std::string url = server.Url("p1.png");
    Reports reports;
    CQrHttpSettings settings;
    settings.m_Report = reports.Fn();
    // Without a CA file the test server's certificate is not trusted, so the load fails with one
    // TLS report.
    CQrHttpStreamCreator unknown(settings);
    EXPECT_EQ(unknown.CreateStream(url.c_str()), nullptr);
    EXPECT_EQ(reports.codes, std::vector<int>{QR_E_HTTP_TLS});

    // Trusting the certificate the TLS server keeps in its folder lets the same URL load.
    settings.m_strCaFile = tls.Path() + "/cert.pem";
    CQrHttpStreamCreator trusted(settings);
    CQrReadStream* stream = trusted.CreateStream(url.c_str());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(Drain(trusted, stream), ReadFile(Picture(1, "png")));
}

// ---------------------------------------------------------------------------
// Inside the data layer
// ---------------------------------------------------------------------------

// Pictures by URL through 4 loading threads equal the same files loaded from disk,
// over at most one connection per thread; a failed load is one line in the log.
TEST_F(HttpTest, PicturesByUrlEqualTheFiles) {
    COvControl control;
    ASSERT_EQ(control.Init(0, nullptr), 0);
    CQrHttpSettings settings;
    settings.m_Report = QrReportTo(&control);
    auto* creator = new CQrHttpStreamCreator(settings);
    control.AddStreamCreator(creator);
    // Starts four loading threads, which the connection bound below relies on.
    control.BeginDraw(4);
    // The server is shared by the suite, so only connections made during this test are counted.
    const int connectionsBefore = s_pServer->Stat("connections");

    std::vector<COvDataInfo> urls(kPictures);
    std::vector<COvMemData*> got(kPictures, nullptr);
    for (int i = 0; i < kPictures; ++i)
        urls[i].Init(1, s_pServer->Url(Name(i)).c_str(), 0, 0);
    // Asks again only for pictures not yet handed out; a nonzero answer means the datum is still
    // loading, and each one received stays locked until it is unlocked after the comparison.
    ASSERT_TRUE(WaitFor([&] {
        bool all = true;
        for (int i = 0; i < kPictures; ++i) {
            if (got[i] == nullptr && control.GetData(&got[i], &urls[i], nullptr) != 0)
                all = false;
        }
        return all;
    }));
    for (int i = 0; i < kPictures; ++i) {
        COvDataInfo file;
        file.Init(1, (s_pFolder->Path() + "/" + Name(i)).c_str(), 2, 0);
        COvMemData* expected = nullptr;
        // The disk file must answer 0 on the first request.
        ASSERT_EQ(control.GetData(&expected, &file, nullptr), 0) << Name(i);
        const auto* a = static_cast<CPxImageData24*>(got[i]->m_pData);
        const auto* b = static_cast<CPxImageData24*>(expected->m_pData);
        ASSERT_EQ(a->GetWidth(), b->GetWidth());
        ASSERT_EQ(a->GetHeight(), b->GetHeight());
        // Compares whole rows, padding included, so both decodes must agree byte for byte.
        const std::size_t bytes = static_cast<std::size_t>(a->GetLineBytes()) * a->GetHeight();
        EXPECT_EQ(std::memcmp(a->GetData(), b->GetData(), bytes), 0) << Name(i);
        control.UnLockData(expected);
        control.UnLockData(got[i]);
    }
    EXPECT_LE(s_pServer->Stat("connections") - connectionsBefore, 4);
    EXPECT_LE(creator->GetStats().m_nConnections, 4);

    COvDataInfo missing;
    missing.Init(1, s_pServer->Url("fault/status/404").c_str(), 0, 0);
    COvMemData* none = nullptr;
    // A 404 settles as -1 once its load has failed.
    ASSERT_TRUE(WaitFor([&] { return control.GetData(&none, &missing, nullptr) == -1; }));
    COvString line;
    // The last error logged must carry the HTTP status code.
    EXPECT_EQ(control.m_pLog->GetLastError(line), QR_E_HTTP_STATUS);
    control.Exit();
}

// A URL that failed is not tried again as a relative file path: a picture lying at
// that path must not stand in for it.
TEST_F(HttpTest, FailedUrlIsNoFilePath) {
    const QrTempDir dir;
    const std::filesystem::path before = std::filesystem::current_path();
    // Relative paths now resolve inside the empty temporary folder; the old directory is restored
    // at the end.
    std::filesystem::current_path(dir.Path());
    COvStreamCreatorList creators;
    creators.Add(new CQrHttpStreamCreator);
    for (const std::string& url :
         {s_pServer->Url("gone.png"), std::string("http://127.0.0.1:1/gone.png")}) {
        const std::filesystem::path lure =
            url.substr(0, url.find("//")) + url.substr(url.find("//") + 1);
        std::filesystem::create_directories(lure.parent_path());
        std::filesystem::copy_file(Picture(0, "jpg"), lure);
        // Receives the creator that opened the stream, so a wrongly opened stream can be freed by
        // it and not leak.
        CQrStreamCreator* maker = nullptr;
        CQrReadStream* stream = creators.OpenStream(url.c_str(), &maker);
        EXPECT_EQ(stream, nullptr) << url;
        if (stream != nullptr)
            maker->FreeStream(stream);
    }
    std::filesystem::current_path(before);
}

// Exit does not wait out the stall limit of loads that hang on a server.
TEST_F(HttpTest, ExitAbortsStalledLoads) {
    COvControl control;
    ASSERT_EQ(control.Init(0, nullptr), 0);
    auto* creator = new CQrHttpStreamCreator;  // the default stall limit: 5 s
    control.AddStreamCreator(creator);
    control.BeginDraw(4);
    std::vector<COvDataInfo> stalls(4);
    for (int i = 0; i < 4; ++i) {
        // The query strings make the four URLs distinct, so each is a datum of its own with its
        // own load.
        stalls[i].Init(1, s_pServer->Url("fault/stall?" + std::to_string(i)).c_str(), 0, 0);
        COvMemData* data = nullptr;
        EXPECT_EQ(control.GetData(&data, &stalls[i], nullptr), OV_DATA_QUEUED);
    }
    // Waits until all four loads are inside the creator and the server holds four stalled
    // requests, so Exit meets them mid-stall.
    ASSERT_TRUE(WaitFor(
        [&] { return creator->GetStats().m_nActive == 4 && s_pServer->Stat("stalling") >= 4; }));
    const auto start = Clock::now();
    control.Exit();
    // Exit must return well within the 5 s default stall limit.
    EXPECT_LT(MsSince(start), 2000);
}

}  // namespace
