/*
 * Checks what the exporter writes and how it saves. Serialization can produce a standalone
 * document (declaration, wrapper root, information block, payload) or the bare payload element
 * alone. Saving creates missing folders and replaces the file whole, keeping its mode, owner and
 * group. It writes through symbolic links, and it leaves the old file and no stray files when it
 * refuses or fails. Each test builds a small DC dataset with the shared helpers, then either
 * parses the text with tinyxml2 or inspects the file system. Tests that must change resource
 * limits or the user id do so in a forked child, so the test process itself keeps its limits and
 * rights.
 */
#include "varnel_link_json/xml/measurement.h"
#include "varnel_link_json/xml/vxmlexporter.h"
#include "varnel_link_json/xml/vxmlimporter.h"
#include "xmltestsupport.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <regex>
#include <string>

namespace {

using xml_test::makeDcDataset;
using xml_test::readFile;
using xml_test::ScratchFolder;
using xml_test::threeColumns;

// Three tracks, one per column of threeColumns, each two rows long; every call builds a new
// dataset, so tests can dereference a temporary.
std::shared_ptr<DcDataset> smallDataset() {
    return makeDcDataset(threeColumns(), {{0, 1}, {0.5, 0.25}, {1e-3, 2e-3}});
}

// A serializable without an XML form, like parameter objects of jobs that have none.
struct NoElement : VXml::XmlSerializable {
    // Leaves the serializer's result unset, so the exporter finds no element to write.
    void acceptSerializer(VXml::XmlSerializer&) const override {}
};

} // namespace

TEST(XmlExporter, StandaloneFileWrapsThePayloadWithTheInformationBlock) {
    const VXml::VXmlExporter exporter("lab script", "2.0");
    // "x" becomes the comment of the information block.
    const auto text = exporter.serializeAsFileStandalone(*smallDataset(), "x");
    ASSERT_TRUE(text) << text.error().getMessageFormatted();
    // rfind with position 0 only matches at the start, so a result of 0 means the text begins with
    // the declaration.
    EXPECT_EQ(text->rfind(R"(<?xml version="1.0" encoding="utf-8" standalone="yes"?>)", 0), 0u);

    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(text->c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* root = document.RootElement();
    // The wrapper root carries the same name as the payload element; the information block tells
    // the two apart.
    EXPECT_STREQ(root->Name(), "dataset");
    const tinyxml2::XMLElement* block = root->FirstChildElement();
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block->Name(), "varnel-fileinfo");
    const VXml::VarnelFileInfo info = VXml::VarnelFileInfo::buildFromXmlElement(block);
    EXPECT_EQ(info.type, "dataset");
    // 4 is the format version the exporter writes, and also the default version of a
    // DeserializationContext.
    EXPECT_EQ(info.file_version, 4u);
    EXPECT_EQ(info.comment, "x");
    EXPECT_EQ(info.generator, "lab script");
    EXPECT_EQ(info.generator_version, "2.0");
    // The payload follows the information block as the root's second child element.
    const tinyxml2::XMLElement* payload = block->NextSiblingElement();
    ASSERT_NE(payload, nullptr);
    EXPECT_STREQ(payload->Name(), "dataset");
    EXPECT_STREQ(payload->Attribute("type"), "DC");

    // A copy, so compact mode is switched on for the copy alone.
    VXml::VXmlExporter compact = exporter;
    compact.setCompactXml(true);
    const auto compactText = compact.serializeAsFileStandalone(*smallDataset(), "x");
    ASSERT_TRUE(compactText);
    // Line breaks remain only inside the table text.
    const std::string beforeTable = compactText->substr(0, compactText->find("<![CDATA["));
    // Everything before the table must be on one line in compact mode.
    EXPECT_EQ(beforeTable.find('\n'), std::string::npos);
    // The indented output places child elements on new lines with four spaces of indentation.
    EXPECT_NE(text->substr(0, text->find("<![CDATA[")).find("\n    <"), std::string::npos);

    // serialize gives the payload element alone, with no declaration and no information block.
    const auto bare = exporter.serialize(*smallDataset());
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->rfind("<dataset type=\"DC\"", 0), 0u);
    EXPECT_EQ(bare->find("varnel-fileinfo"), std::string::npos);
}

// A null pointer and an object without an element are both refused as content, by all three entry
// points.
TEST(XmlExporter, NothingToWriteIsAnErrorNotACrash) {
    const VXml::VXmlExporter exporter;
    ScratchFolder folder;
    const auto path = folder.path / "new" / "file.xml";
    const std::shared_ptr<VXml::XmlSerializable> null;
    EXPECT_EQ(exporter.serialize(null).error().code, ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    EXPECT_EQ(exporter.serializeAsFileStandalone(null).error().code, ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    EXPECT_EQ(exporter.saveAsFileStandalone(null, path).code, ErrorCodeEnum::RESOURCE_CONTENT_INVALID);

    const NoElement none;
    EXPECT_EQ(exporter.serialize(none).error().code, ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    EXPECT_EQ(exporter.serializeAsFileStandalone(none).error().code, ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    EXPECT_EQ(exporter.saveAsFileStandalone(none, path).code, ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    // The refusal comes before any folder is created, so "new" never appears.
    EXPECT_FALSE(std::filesystem::exists(folder.path / "new"));
}

// The path lies below two folders that do not exist yet.
TEST(XmlExporter, SavingCreatesFoldersAndReplacesFilesWhole) {
    const VXml::VXmlExporter exporter;
    ScratchFolder folder;
    const auto path = folder.path / "a" / "b" / "file.xml";
    ASSERT_TRUE(exporter.saveAsFileStandalone(*smallDataset(), path, "first").isNone());
    // The mode is changed between the two saves, so the second save must carry 0640 over to the
    // file it writes.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(exporter.saveAsFileStandalone(*smallDataset(), path, "second").isNone());
    const std::string saved = readFile(path);
    EXPECT_NE(saved.find("<comment>second</comment>"), std::string::npos);
    // Masking with perms::all compares only the permission bits; 0640 is owner read and write plus
    // group read.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
    // Nothing but the file is left in its folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()),
                            std::filesystem::directory_iterator()),
              1);

    // A refused dataset leaves the earlier file as it was.
    const auto ragged = makeDcDataset(threeColumns(), {{1, 2}, {3}, {4, 5}});
    // The tracks are 2, 1 and 2 rows long, so the dataset is refused before the file on disk is
    // touched.
    EXPECT_EQ(exporter.saveAsFileStandalone(*ragged, path, "third").code,
              ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    EXPECT_EQ(readFile(path), saved);

    // The target path is an existing folder, which cannot be opened as a file.
    EXPECT_EQ(exporter.saveAsFileStandalone(*smallDataset(), folder.path / "a").code,
              ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED);
    xml_test::writeFile(folder.path / "plain", "x");
    // Here the parent of the target is a regular file; any error code passes, as long as saving
    // does not report success.
    EXPECT_NE(exporter.saveAsFileStandalone(*smallDataset(), folder.path / "plain" / "file.xml").code,
              ErrorCodeEnum::NONE);
}

TEST(XmlExporter, SavingThroughALinkReplacesTheLinkedFile) {
    const VXml::VXmlExporter exporter;
    ScratchFolder folder;
    const auto target = folder.path / "target.xml";
    xml_test::writeFile(target, "old");
    std::filesystem::create_symlink(target, folder.path / "link.xml");
    ASSERT_TRUE(exporter.saveAsFileStandalone(*smallDataset(), folder.path / "link.xml").isNone());
    // The link is still a link: the linked file received the new content and the link was not
    // replaced by a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path / "link.xml"));
    EXPECT_NE(readFile(target).find("varnel-fileinfo"), std::string::npos);
}

// A test suite whose name ends in DeathTest is run by gtest ahead of the other suites.
TEST(XmlExporterDeathTest, AWriteFailureLeavesTheOldFileWhole) {
    ScratchFolder folder;
    const auto path = folder.path / "file.xml";
    xml_test::writeFile(path, "the old content");
    // 3 tracks of 20000 doubles print to far more than the 4096 bytes allowed in the child.
    std::vector<std::vector<double>> tracks(3, std::vector<double>(20000, 0.123456789));
    const auto large = makeDcDataset(threeColumns(), std::move(tracks));
    // In a child process: files may not grow beyond 4 KiB there, so writing the new file fails part-way.
    const auto saveWithSmallFileLimit = [&] {
        // With SIGXFSZ ignored, going over the size limit makes the write call fail instead of
        // killing the process, so the exporter has to report it.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 4096 bytes; the hard limit keeps the child from raising the
        // soft one again.
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const ErrorObject error = VXml::VXmlExporter().saveAsFileStandalone(*large, path);
        const bool untouched = readFile(path) == "the old content";
        // The child's exit code carries the verdict: 0 only when the error is
        // FILE_COULD_NOT_BE_WRITTEN and the file still holds the old content.
        std::_Exit(error.code == ErrorCodeEnum::FILE_COULD_NOT_BE_WRITTEN && untouched ? 0 : 1);
    };
    EXPECT_EXIT(saveWithSmallFileLimit(), ::testing::ExitedWithCode(0), "");
    // The parent checks again, and also that the folder holds the file alone, so no partly written
    // temporary file remains.
    EXPECT_EQ(readFile(path), "the old content");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path),
                            std::filesystem::directory_iterator()),
              1);
}

// Runs `save` in a child process as a user other than root: as the unprivileged user "nobody" when the
// tests run as root (mode bits do not stop root), else as the current user. Returns the child's exit code,
// or -1 when it did not exit normally.
template <class Save> int exitCodeOfUnprivileged(Save&& save) {
    // The child runs the save; the parent only waits for it and reads its exit code.
    const pid_t child = ::fork();
    if (child == 0) {
        // Supplementary groups and the group id must be dropped before the user id: once the user
        // is no longer root, the process cannot change them. Code 10 reports that switching
        // failed.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            std::_Exit(10);
        // The value returned by save becomes the child's exit code.
        std::_Exit(save());
    }
    int status = 0;
    // -1 covers a failed fork, a failed wait, and a child ended by a signal.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(XmlExporter, AFileTheCallerMayNotOpenForWritingIsRefusedAndKept) {
    ScratchFolder folder;
    // Anyone may create and rename files in the folder: only the file's own rights protect it.
    ASSERT_EQ(::chmod(folder.path.c_str(), 0777), 0);
    // The file is made read-only below, while the folder stays writable for everyone.
    const auto path = folder.path / "theirs.xml";
    xml_test::writeFile(path, "their content");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // The inode and owner recorded here show later whether the file was replaced instead of kept.
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    const int code = exitCodeOfUnprivileged([&] {
        // The folder must be usable, or a refusal would prove nothing.
        if (::access(folder.path.c_str(), W_OK | X_OK) != 0)
            return 11;
        // Code 12 means the caller could still write the file, so a refusal would not be tested;
        // it fails the EXPECT_EQ on code 0.
        if (::access(path.c_str(), W_OK) == 0)
            return 12;
        const ErrorObject error = VXml::VXmlExporter().saveAsFileStandalone(*smallDataset(), path);
        // The exporter must refuse with FILE_COULD_NOT_BE_OPENED, even though the writable folder
        // would allow putting a new file in place.
        return error.code == ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED ? 0 : 1;
    });
    // Code 11 means the unprivileged user cannot even reach the folder, so the test is skipped
    // instead of failed.
    if (code == 11)
        GTEST_SKIP() << "the scratch folder " << folder.path << " cannot be reached by an unprivileged user";
    ASSERT_NE(code, 10) << "could not switch to an unprivileged user";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readFile(path), "their content");
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // The same inode and owner show that the file was written to in place or left alone, not
    // swapped for a new file.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path),
                            std::filesystem::directory_iterator()),
              1);
}

// Only a root process can create a file and give it to user and group id 65534. So only this case
// shows the replaced file being handed back to its owner.
TEST(XmlExporter, AReplacedFileKeepsItsOwnerWhereTheProcessMayGiveItAway) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only a privileged process may give a file to another user";
    ScratchFolder folder;
    const auto path = folder.path / "theirs.xml";
    xml_test::writeFile(path, "their content");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // Root replaces a file it does not own.
    ASSERT_TRUE(VXml::VXmlExporter().saveAsFileStandalone(*smallDataset(), path).isNone());
    EXPECT_NE(readFile(path).find("varnel-fileinfo"), std::string::npos);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, 65534u);
    // 07777 also covers the setuid, setgid and sticky bits, so they must match as well.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
}

TEST(XmlExporter, TimestampsAreLocalIsoWithMicrosecondsWhenNotZero) {
    const std::regex withFraction(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{6})");
    const std::regex whole(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})");
    // Flooring to whole seconds makes the fractional part zero.
    const auto second = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    // A whole second prints without a fractional part.
    EXPECT_TRUE(std::regex_match(VXml::VXmlExporter::formatLocalTimestamp(second), whole));
    // 250000 microseconds prints as six digits, ".250000".
    EXPECT_TRUE(std::regex_match(
        VXml::VXmlExporter::formatLocalTimestamp(second + std::chrono::microseconds(250000)), withFraction));
    // The first 19 characters are "YYYY-MM-DDTHH:MM:SS"; one microsecond prints as ".000001", with
    // leading zeros kept.
    EXPECT_EQ(VXml::VXmlExporter::formatLocalTimestamp(second + std::chrono::microseconds(1)).substr(19),
              ".000001");
    const std::string now = VXml::VXmlExporter::getCurrentTimeString();
    // The current time may or may not fall on a whole second, so either form is accepted.
    EXPECT_TRUE(std::regex_match(now, whole) || std::regex_match(now, withFraction)) << now;
}
