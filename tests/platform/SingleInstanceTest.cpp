/*
 * Covers the hand-over from a second launch to the instance already running for the same library.
 * The message tests check the encoding alone: a header line followed by absolute paths, each ended
 * by a NUL. The hand-over tests run several SingleInstance objects in one process: the first to
 * start keeps the library, and a later one either passes its paths over the socket or reports that
 * nobody answered. Received paths reach the receiver while the message loop runs, so these tests
 * pump it. The last test starts the built program as a real second process.
 */
#include <gtest/gtest.h>

#include "app/MainComponent.h"
#include "app/TarnwickApplication.h"
#include "model/ModelFixture.h"
#include "platform/ChildProgram.h"
#include "platform/SingleInstance.h"
#include "support/MessageLoop.h"
#include "support/TemporaryFolder.h"

#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tarnwick::test
{
using platform::SingleInstance;

namespace
{
// Adds the payload without a closing NUL, for the case where the terminator is absent. The header
// is 16 bytes: 15 characters and the newline.
juce::MemoryBlock message (const juce::String& payload)
{
    juce::MemoryBlock block;
    block.append ("tarnwick-open-1\n", 16);
    block.append (payload.toRawUTF8(), payload.getNumBytesAsUTF8());
    return block;
}

// strlen + 1 copies each part with its NUL, so an empty part becomes a lone NUL and an empty list
// leaves just the header.
juce::MemoryBlock withNuls (std::initializer_list<const char*> parts)
{
    juce::MemoryBlock block;
    block.append ("tarnwick-open-1\n", 16);
    for (auto* part : parts)
        block.append (part, std::strlen (part) + 1);
    return block;
}

} // namespace

TEST (SingleInstanceMessage, carriesAbsolutePathsEachEndingInANul)
{
    const juce::StringArray paths{"/tmp/a b.wav", juce::String::fromUTF8 ("/home/me/Café/take.wav")};
    const auto encoded = SingleInstance::encodePaths (paths);
    const auto decoded = SingleInstance::decodePaths (encoded.getData(), encoded.getSize());
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ (*decoded, paths);

    // An empty list is a valid message. The optional keeps it apart from a refusal: it has a
    // value, and that value is empty.
    const auto none = SingleInstance::encodePaths ({});
    ASSERT_TRUE (SingleInstance::decodePaths (none.getData(), none.getSize()).has_value());
    EXPECT_TRUE (SingleInstance::decodePaths (none.getData(), none.getSize())->isEmpty());
}

TEST (SingleInstanceMessage, refusesWhatARunningInstanceMustNotRead)
{
    const juce::MemoryBlock invalidUtf8 = []
    {
        auto block = withNuls ({"/ok.wav"});
        // 0xC3 opens a two-byte sequence and needs a continuation byte from 0x80 to 0xBF, which
        // 0x28 is not. The array carries its own NUL, so the encoding is the only thing wrong with
        // this path.
        const char bad[] = {'/', (char)0xc3, (char)0x28, 0};
        block.append (bad, sizeof (bad));
        return block;
    }();
    const juce::MemoryBlock tooLong = []
    {
        juce::MemoryBlock block = withNuls ({});
        juce::String path ("/");
        // The path alone is padded to the full message limit, so the header and the NUL push the
        // block past it.
        path = path.paddedRight ('x', (int)SingleInstance::maximumMessageBytes);
        block.append (path.toRawUTF8(), path.getNumBytesAsUTF8());
        // Appends the NUL of the empty literal, leaving length as the only reason to refuse.
        block.append ("", 1);
        return block;
    }();

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        {"another header",
         []
         {
             juce::MemoryBlock b;
             // 13 bytes are the 12 visible characters and the NUL, so only the header differs from
             // a valid message.
             b.append ("hello\n/a.wav", 13);
             return b;
         }()},
        {"a relative path", withNuls ({"/ok.wav", "relative.wav"})},
        {"an empty path", withNuls ({"/ok.wav", ""})},
        {"no final NUL", message ("/a.wav")},
        {"invalid UTF-8", invalidUtf8},
        {"too long", tooLong},
    };

    for (const auto& [name, block] : cases)
        EXPECT_FALSE (SingleInstance::decodePaths (block.getData(), block.getSize()).has_value()) << name;

    juce::StringArray tooMany;
    // The <= makes one path more than the limit. Encoding then gives an empty block, not a
    // shortened list.
    for (int i = 0; i <= SingleInstance::maximumPaths; ++i)
        tooMany.add ("/" + juce::String (i));
    EXPECT_TRUE (SingleInstance::encodePaths (tooMany).isEmpty());
}

//==============================================================================
class SingleInstanceHandOver : public ::testing::Test
{
protected:
    juce::File root() const { return folder.child ("Library"); }
    TemporaryFolder folder;
};

TEST_F (SingleInstanceHandOver, socketNamesDifferByLibraryAndAgreeOnOneFolder)
{
    const auto a = SingleInstance::socketFileFor (folder.child ("A"));
    EXPECT_TRUE (a.getFileName().matchesWildcard ("instance-????????????????.socket", false))
        << a.getFileName();
    EXPECT_NE (a, SingleInstance::socketFileFor (folder.child ("B")));

    // A root made later, or named through a link, is the same library.
    EXPECT_EQ (a, SingleInstance::socketFileFor (folder.child ("x").getChildFile ("..").getChildFile ("A")));
    // The names so far were computed while A did not exist. Creating it must not change the
    // result, or two launches around the library's creation would miss each other.
    folder.child ("A").createDirectory();
    EXPECT_EQ (a, SingleInstance::socketFileFor (folder.child ("A")));
    ASSERT_TRUE (folder.child ("A").createSymbolicLink (folder.child ("LinkToA"), true));
    EXPECT_EQ (a, SingleInstance::socketFileFor (folder.child ("LinkToA")));
}

TEST_F (SingleInstanceHandOver, theSecondInstanceHandsItsPathsOverAndTheFirstHearsThem)
{
    // Declared before the instance so that it outlives the receiver that refers to it.
    std::vector<juce::StringArray> heard;
    SingleInstance first (root());
    ASSERT_EQ (first.start ({}), SingleInstance::Outcome::running);
    // The application hears from the instance only once its window stands.
    first.setPathsReceiver ([&heard] (const juce::StringArray& paths) { heard.push_back (paths); });

    {
        SingleInstance second (root());
        // No message loop runs during this call, so the first instance has to take the message in
        // without one. Only the delivery to the receiver waits for the loop below.
        EXPECT_EQ (second.start ({"/tmp/a b.wav", "/tmp/takes"}), SingleInstance::Outcome::handedOver);
    }
    ASSERT_TRUE (runMessageLoopUntil ([&heard] { return !heard.empty(); }));
    EXPECT_EQ (heard[0], juce::StringArray ("/tmp/a b.wav", "/tmp/takes"));

    // Another library runs beside it.
    SingleInstance elsewhere (folder.child ("Other"));
    EXPECT_EQ (elsewhere.start ({}), SingleInstance::Outcome::running);
}

TEST_F (SingleInstanceHandOver, theLockDecidesSoALeftOverSocketIsTakenOver)
{
    {
        SingleInstance first (root());
        ASSERT_EQ (first.start ({}), SingleInstance::Outcome::running);
    }

    // A file where the socket was, as a crash leaves it: nobody answers there.
    const auto socket = SingleInstance::socketFileFor (root());
    // The first instance is gone and its lock with it; an ordinary file now blocks the socket's
    // path.
    ASSERT_TRUE (socket.replaceWithText ("stale"));

    SingleInstance next (root());
    EXPECT_EQ (next.start ({"/tmp/x.wav"}, 2000), SingleInstance::Outcome::running);
    EXPECT_FALSE (socket.existsAsFile()) << "a socket in its place";
}

TEST_F (SingleInstanceHandOver, anInstanceThatStoppedListeningKeepsTheLibraryUntilItEnds)
{
    auto first = std::make_unique<SingleInstance> (root());
    ASSERT_EQ (first->start ({}), SingleInstance::Outcome::running);
    first->stopListening();

    SingleInstance waiting (root());
    // The first object still holds the library but no longer listens, so the attempt can neither
    // run nor hand over and gives up after its 300 ms.
    EXPECT_EQ (waiting.start ({"/tmp/x.wav"}, 300), SingleInstance::Outcome::noAnswer);

    // Once it has ended, a launch runs by itself.
    auto ending = std::async (std::launch::async,
                              [&first]
                              {
                                  // The library stays held for about 200 ms while the launch below
                                  // is already trying. The future from std::async waits in its
                                  // destructor, so this job has ended before the pointer it resets
                                  // goes away.
                                  juce::Thread::sleep (200);
                                  first.reset();
                              });
    // One look at the lock would not be enough here: start has to keep trying within its limit
    // until the holder has ended.
    SingleInstance after (root());
    EXPECT_EQ (after.start ({"/tmp/x.wav"}, 10000), SingleInstance::Outcome::running);
}

TEST_F (SingleInstanceHandOver, aLaunchIsAnsweredWhileManyOthersSendSlowlyOrNotAtAll)
{
    std::vector<juce::StringArray> heard;
    SingleInstance first (root());
    ASSERT_EQ (first.start ({}), SingleInstance::Outcome::running);
    first.setPathsReceiver ([&heard] (const juce::StringArray& paths) { heard.push_back (paths); });

    // More connections than a listen backlog holds, each sending a little and then nothing.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto socketPath = SingleInstance::socketFileFor (root()).getFullPathName();
    // The address was zeroed and the copy stops one byte short of the array, so the path stays
    // terminated.
    std::strncpy (address.sun_path, socketPath.toRawUTF8(), sizeof (address.sun_path) - 1);
    std::vector<int> slowClients;
    for (int i = 0; i < 40; ++i)
    {
        // Non-blocking, so that a connect against a full backlog returns at once and does not hold
        // up the test.
        const auto client = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE (client, 0);
        slowClients.push_back (client);
        // Eight bytes are half the header, so the listener is left with an unfinished message. A
        // connect that fails is simply passed over. MSG_NOSIGNAL keeps a connection closed by the
        // other side from raising SIGPIPE here.
        if (::connect (client, (const sockaddr*)&address, sizeof (address)) == 0)
            [[maybe_unused]] auto sent = ::send (client, "tarnwick", 8, MSG_NOSIGNAL);
    }

    SingleInstance second (root());
    EXPECT_EQ (second.start ({"/tmp/a.wav"}, 1000), SingleInstance::Outcome::handedOver);
    ASSERT_TRUE (runMessageLoopUntil ([&heard] { return !heard.empty(); }));
    // Exactly one delivery: the unfinished messages must not reach the receiver, not even as empty
    // lists.
    EXPECT_EQ (heard, std::vector<juce::StringArray>{juce::StringArray ("/tmp/a.wav")});

    // Closed only after the checks, so the slow connections are there for the whole hand-over.
    for (auto client : slowClients)
        ::close (client);
}

//==============================================================================
class SecondLaunch : public ModelFixture
{
};

TEST_F (SecondLaunch, theBuiltProgramHandsFilesAndFoldersToTheRunningInstanceWhichOffersThem)
{
    const auto spaced = folder.child ("Takes").getChildFile ("a b.wav");
    const auto takes = folder.child ("More takes");
    ASSERT_TRUE (writeTone (spaced, 1.0));
    ASSERT_TRUE (writeTone (takes.getChildFile ("one.wav"), 1.0));
    ASSERT_TRUE (writeTone (takes.getChildFile ("two.wav"), 1.0));

    MainComponent running (std::make_unique<PlayerModel> (makeStore(), fastOptions()));
    // This object and the model's window play the running program inside the test process. The
    // child finds them because it is given the same library root.
    SingleInstance instance (root());
    ASSERT_EQ (instance.start ({}), SingleInstance::Outcome::running);
    instance.setPathsReceiver (
        [&running] (const juce::StringArray& paths)
        {
            running.importPaths (
                TarnwickApplication::existingPaths (paths, juce::File::getCurrentWorkingDirectory()));
        });

    // Relative to the second launch's own working folder.
    platform::ChildProgram second;
    // "a b.wav" only makes sense in the child's working folder, which is the third argument, so
    // the child has to make it absolute before sending it. With DISPLAY empty it cannot count on
    // opening a window.
    ASSERT_TRUE (second.start ({TARNWICK_APPLICATION_PATH, "a b.wav", takes.getFullPathName()},
                               {"TARNWICK_LIBRARY_ROOT=" + root().getFullPathName(), "DISPLAY="},
                               spaced.getParentDirectory()));
    std::optional<platform::ChildProgram::Exit> exit;
    // A wait of 0 only polls, which lets the message loop go on serving the running instance while
    // the child hands over.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return (exit = second.waitForExit (0)).has_value(); }));
    EXPECT_EQ (exit->exitCode, 0) << "it handed over and ended, without a display of its own";

    auto& model = running.getModel();
    // Three entries: the single file and the two found inside the folder.
    ASSERT_TRUE (
        runMessageLoopUntil ([&model] { return model.importReview.has_value() && model.importReview->size() == 3; }));
    EXPECT_EQ ((*model.importReview)[0].path, spaced.getFullPathName());
}
} // namespace tarnwick::test
