/*
 * Tests how the folder holding both the module and the archive is chosen. first_content_dir takes
 * the first candidate that has both files, and content_candidates lists the working directory, the
 * data home and a folder beside the executable in that order. locate_content applies the choice to
 * Options. Each test gets a fresh temporary tree from the ContentDir fixture, and TearDown puts
 * back the working directory and XDG_DATA_HOME, because the tests change both for the whole
 * process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content_dir.h"

namespace fs = std::filesystem;

namespace {

// A temporary tree for one test; the working directory and XDG_DATA_HOME come back afterwards.
class ContentDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array;
        // a null return stops the test here.
        char pattern[] = "/tmp/tamblin-content-dir-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        saved_cwd = fs::current_path();
        const char* d = std::getenv("XDG_DATA_HOME");
        // An unset variable and an empty one differ, and this flag lets TearDown unset it again
        // instead of setting it empty.
        had_data_home = d != nullptr;
        if (d)
            saved_data_home = d;
    }
    void TearDown() override
    {
        // Restored before the tree is removed, since a test may have changed into a folder inside
        // it.
        fs::current_path(saved_cwd);
        if (had_data_home)
            setenv("XDG_DATA_HOME", saved_data_home.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        fs::remove_all(root);
    }
    // Creates root/name with any missing parents and writes one byte to each named file, because
    // only their existence matters. An empty list yields an empty folder.
    std::string folder(const std::string& name, const std::vector<std::string>& files)
    {
        fs::path dir = fs::path(root) / name;
        fs::create_directories(dir);
        for (const std::string& f : files)
            std::ofstream(dir / f) << "x";
        return dir.string();
    }

    std::string root;
    fs::path saved_cwd;
    bool had_data_home = false;
    std::string saved_data_home;
};

}  // namespace

TEST_F(ContentDir, BothFilesMustComeFromOneFolder)
{
    std::string both = folder("both", {"stupid.it", "kwelm"});
    std::string module_only = folder("module", {"stupid.it"});
    std::string archive_only = folder("archive", {"kwelm"});
    // Never created, so this candidate does not exist at all.
    std::string missing = root + "/missing";
    struct Case {
        std::vector<std::string> folders;
        std::string found;
    };
    // Order decides. In the second case both stands third yet wins, because the first two hold
    // only one file each. A folder with just one of the files never counts, and an empty list
    // gives "".
    const Case cases[] = {
        {{both, module_only}, both},
        {{module_only, archive_only, both}, both},
        {{module_only, archive_only}, ""},
        {{missing}, ""},
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(first_content_dir(c.folders), c.found);
}

TEST_F(ContentDir, LooksInTheWorkingDirectoryThenDataHomeThenBesideTheProgram)
{
    // Absolute, so it is used with the program's folder name appended.
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    std::vector<std::string> folders = content_candidates();
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0], ".");
    EXPECT_EQ(folders[1], root + "/data/tamblin");
    // The third candidate is expected to be the executable's folder joined with
    // TAMBLIN_DATA_FROM_BIN, normalised so that any .. segments fold away.
    fs::path exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(fs::path(folders[2]), (exe.parent_path() / TAMBLIN_DATA_FROM_BIN).lexically_normal());

    // A relative XDG_DATA_HOME is not to be used; the default under HOME stands instead.
    setenv("XDG_DATA_HOME", "relative/data", 1);
    folders = content_candidates();
    EXPECT_EQ(folders[1], std::string(std::getenv("HOME")) + "/.local/share/tamblin");
}

TEST_F(ContentDir, FoundFolderKeepsCommandLinePathsInTheWorkingDirectory)
{
    // Only the data home has both files, and here lacks the archive, so the working directory does
    // not match.
    std::string data = folder("data/tamblin", {"stupid.it", "kwelm"});
    std::string here = folder("here", {"stupid.it"});
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    fs::current_path(here);

    Options options;
    options.render_path = "out/show.mp4";
    options.trace_path = "/abs/trace.tsv";
    options.snapshots = {{10, "a.png"}};
    // The found folder becomes directory, relative output paths are made absolute against the old
    // working directory, and absolute ones stay as they are.
    locate_content(options);
    EXPECT_EQ(options.directory, data);
    EXPECT_EQ(options.render_path, here + "/out/show.mp4");
    EXPECT_EQ(options.trace_path, "/abs/trace.tsv");
    EXPECT_EQ(options.snapshots[0].path, here + "/a.png");

    Options null_render;
    // The word null is not taken as a path and is left unchanged.
    null_render.render_path = "null";
    locate_content(null_render);
    EXPECT_EQ(null_render.render_path, "null");

    // -C wins, and paths stay as given.
    Options given;
    given.directory = "elsewhere";
    given.render_path = "x.y4m";
    locate_content(given);
    EXPECT_EQ(given.directory, "elsewhere");
    EXPECT_EQ(given.render_path, "x.y4m");

    // Both files in the working directory: nothing changes.
    std::ofstream(fs::path(here) / "kwelm") << "x";
    Options local;
    local.render_path = "x.y4m";
    locate_content(local);
    EXPECT_TRUE(local.directory.empty());
    EXPECT_EQ(local.render_path, "x.y4m");
}
