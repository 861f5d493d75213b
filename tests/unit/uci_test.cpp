/*
 * Sends command lines to the engine and checks the global state and the text that come out.
 * SetoptionTest covers option parsing and the restarts some options cause, which leave
 * execute_command by a long jump caught in restarts(). PositionTest calls position_command
 * directly and compares the resulting FEN, with stockfish as judge of which moves are legal.
 * CommandTest captures the replies of whole commands, above all what is refused during a search
 * and when a held back best move is printed. The last test checks what reset_for_new_game puts
 * back.
 */
#include <gtest/gtest.h>

#include <setjmp.h>

#include <set>
#include <string>

#include "board/make.h"
#include "board/position.h"
#include "board/setup.h"
#include "control/best_move.h"
#include "control/process.h"
#include "control/startup.h"
#include "control/time_control.h"
#include "control/uci.h"
#include "search/driver.h"
#include "search/hash.h"
#include "search/output.h"
#include "search/root.h"
#include "search/shared_block.h"
#include "support/control_state.h"
#include "support/engine_env.h"
#include "support/move_lists.h"
#include "support/sanitizer.h"
#include "support/stockfish.h"

namespace {

// Carries out the line: 1 when it restarted the engine (jumped to the
// restart point), else 0.
int restarts(const char* line) {
    // The jump has to land in an active frame, so lines that may restart the engine are sent
    // through this function. The caller's strings are outside the jumped frames and remain valid.
    if (setjmp(restart_point)) return 1;
    execute_command(line);
    return 0;
}

// Every option test starts from the announced defaults and puts the real
// values back afterwards (the main hash keeps its real size).
class SetoptionTest : public ::testing::Test {
protected:
    // Sizes are counted in entries, 65536 to the megabyte, so 64 MB is 4194304. The mask is the
    // count less 4: for a power of two that clears the two lowest bits, and an index always falls
    // on the first of four neighbouring entries.
    void SetUp() override {
        hash_entry_count = 64 * 65536;
        hash_mask = hash_entry_count - 4;
        restart_pending = 0;
        hash_realloc_pending = 0;
        requested_process_count = 0;
        process_count = 1;
        searching = 0;
        best_move_pending = 0;
        stop_requested = 0;
    }
    ControlStateGuard guard;
};

// An option value as typed and the number it must lead to.
struct HashCase {
    const char* value;
    // Megabytes in the Hash test; the MultiPV test uses the same field for the expected number of
    // lines.
    int32_t mb;
};

// The value is held to 1 through 1024 and then rounded down to a power of two, so 100 gives 64 and
// 1023 gives 512. Digits are read up to the first other character, which makes "16MB" 16.
TEST_F(SetoptionTest, HashIsAPowerOfTwoWithinTheAnnouncedRange) {
    const HashCase cases[] = {{"100", 64}, {"0", 1},    {"-5", 1},    {"5000", 1024}, {"1", 1},   {"3", 2},
                              {"1024", 1024}, {"1023", 512}, {"99999999999999999999999", 1024},
                              {"-99999999999999999999999", 1}, {"16MB", 16}};
    for (const HashCase& c : cases) {
        // No power of two equals this, so each value counts as a change and must cause a restart.
        hash_entry_count = 12345;  // any other size
        restart_pending = 0;
        const std::string line = std::string("setoption name Hash value ") + c.value;
        EXPECT_EQ(restarts(line.c_str()), 1) << c.value;
        EXPECT_EQ(hash_entry_count, c.mb * 65536) << c.value;
        EXPECT_EQ(hash_mask, c.mb * 65536 - 4) << c.value;
        EXPECT_EQ(hash_realloc_pending, 1) << c.value;
        EXPECT_EQ(restart_pending, 1) << c.value;
    }
}

// The comparison is made after rounding: 100 becomes 64, the size already in use.
TEST_F(SetoptionTest, SameHashSizeCausesNoRestart) {
    EXPECT_EQ(restarts("setoption name Hash value 100"), 0);
    EXPECT_EQ(hash_entry_count, 64 * 65536);
    EXPECT_EQ(restart_pending, 0);
    EXPECT_EQ(hash_realloc_pending, 0);
}

// A new size is dropped in both states, not kept for later: no restart is left waiting. Threads
// behaves differently and does leave one waiting.
TEST_F(SetoptionTest, HashIsNotChangedWhileTheTableIsInUse) {
    searching = 1;
    restarts("setoption name Hash value 16");
    EXPECT_EQ(hash_entry_count, 64 * 65536);
    searching = 0;
    best_move_pending = 1;
    restarts("setoption name Hash value 16");
    EXPECT_EQ(hash_entry_count, 64 * 65536);
    EXPECT_EQ(restart_pending, 0);
}

// A Threads value as typed and the process count it must request.
struct ThreadsCase {
    const char* value;
    int32_t requested;
};

TEST_F(SetoptionTest, ThreadsAreClampedTo16) {
    // None of the values below leads to 8, so each is a real change; 8 itself is tried at the end
    // and must do nothing.
    process_count = 8;
    const ThreadsCase cases[] = {{"40", 16}, {"0", 1}, {"-3", 1}, {"4", 4}, {"16", 16}, {"99999999999999999", 16}};
    for (const ThreadsCase& c : cases) {
        restart_pending = 0;
        // A reallocation flag with no restart waiting belongs to nothing, so a change of Threads
        // alone must clear it. The next test covers the case where a restart is waiting and the
        // flag must survive.
        hash_realloc_pending = 1;
        requested_process_count = 0;
        const std::string line = std::string("setoption name Threads value ") + c.value;
        EXPECT_EQ(restarts(line.c_str()), 1) << c.value;
        EXPECT_EQ(requested_process_count, c.requested) << c.value;
        EXPECT_EQ(restart_pending, 1) << c.value;
        EXPECT_EQ(hash_realloc_pending, 0) << c.value;
    }
    restart_pending = 0;
    requested_process_count = 0;
    EXPECT_EQ(restarts("setoption name Threads value 8"), 0);
    EXPECT_EQ(restart_pending, 0);
    EXPECT_EQ(requested_process_count, 0);
}

TEST_F(SetoptionTest, ThreadsKeepAHashChangeOfAWaitingRestart) {
    // The restart waits for a best move held back.
    best_move_pending = 1;
    EXPECT_EQ(restarts("setoption name Large memory pages value false"), 0);
    // The rest of the test means something only if the first line really left a restart waiting.
    ASSERT_EQ(restart_pending, 1);
    EXPECT_EQ(restarts("setoption name Threads value 3"), 0);
    // Losing this flag would restart with the new process count but without the reallocation the
    // first option asked for.
    EXPECT_EQ(hash_realloc_pending, 1);
    EXPECT_EQ(requested_process_count, 3);
}

// The running search has to unwind first, so the option only raises both flags and returns without
// the jump.
TEST_F(SetoptionTest, RestartDuringASearchStopsItFirst) {
    searching = 1;
    EXPECT_EQ(restarts("setoption name Threads value 2"), 0);
    EXPECT_EQ(stop_requested, 1);
    EXPECT_EQ(restart_pending, 1);
}

TEST_F(SetoptionTest, MultiPvStaysWithinItsRange) {
    const HashCase cases[] = {{"3", 3}, {"0", 1}, {"-1", 1}, {"64", 64}, {"65", 64}, {"99999999999999999999", 64}};
    for (const HashCase& c : cases) {
        // The request is expected after each value, even when the count does not change, as with
        // "-1" after "0", and even though no search is running.
        stop_requested = 0;
        const std::string line = std::string("setoption name MultiPV value ") + c.value;
        restarts(line.c_str());
        EXPECT_EQ(multipv_count, c.mb) << c.value;
        EXPECT_EQ(stop_requested, 1) << c.value;
    }
}

// Names are compared without regard to case, and a run of spaces or tabs inside a name counts as
// one space.
TEST_F(SetoptionTest, NamesMatchWholeAndIgnoreCase) {
    struct Case {
        const char* line;
        int32_t* option;
        int32_t expected;
    };
    const Case cases[] = {
        {"setoption name Ponder value true", &ponder_option, 1},
        {"setoption name ponder value false", &ponder_option, 0},
        {"setoption name PONDER value TRUE", &ponder_option, 1},
        {"setoption name CPUTime value true", &cpu_time_option, 1},
        {"setoption name cputime value false", &cpu_time_option, 0},
        {"setoption name PV Hash value false", &pv_hash_option, 0},
        {"setoption name pv  hash\tvalue true", &pv_hash_option, 1},
        {"setoption name Aspiration window value false", &aspiration_option, 0},
        {"setoption name ASPIRATION WINDOW value true", &aspiration_option, 1},
        {"setoption name multipv value 5", &multipv_count, 5},
    };
    for (const Case& c : cases) {
        *c.option = 1 - c.expected;
        // The opposite of a check option is 1 less the expected value, but for MultiPV that would
        // be 1 - 5 = -4, which is outside its range.
        if (c.option == &multipv_count) *c.option = 1;
        restarts(c.line);
        EXPECT_EQ(*c.option, c.expected) << c.line;
    }
    // PV Hash is only the check option: the main hash keeps its size.
    EXPECT_EQ(hash_entry_count, 64 * 65536);
    EXPECT_EQ(restart_pending, 0);
}

// A name that is only the beginning of an option, or goes on past it, must not match, so "Multi",
// "MultiPVx" and "Hash Size" are all unknown. A value needs at least one digit: "-5" is clamped
// elsewhere, but "-" alone is ignored.
TEST_F(SetoptionTest, UnknownNamesAndMissingValuesChangeNothing) {
    // Neither the default 1 nor the 4 in the lines, so both a reset and a wrongly accepted value
    // would show.
    multipv_count = 2;
    ponder_option = 0;
    const char* const lines[] = {
        "setoption name MultiPV",
        "setoption name MultiPV value",
        "setoption name MultiPVx value 4",
        "setoption name Multi value 4",
        "setoption name PV value 4",
        "setoption name Hashes value 8",
        "setoption name Hash Size value 8",
        "setoption name Ponder",
        "setoption Ponder value true",
        "setoption",
        "setoptionx name Ponder value true",
        "setoption name value true",
        // A value that is no number is none.
        "setoption name MultiPV value abc",
        "setoption name Hash value x",
        "setoption name Hash value -",
        "setoption name Threads value +x",
    };
    for (const char* line : lines) {
        EXPECT_EQ(restarts(line), 0) << line;
        EXPECT_EQ(multipv_count, 2) << line;
        EXPECT_EQ(ponder_option, 0) << line;
        EXPECT_EQ(hash_entry_count, 64 * 65536) << line;
        EXPECT_EQ(restart_pending, 0) << line;
    }
}

// Repeating the current value must not cost a restart. A change does, and it also needs the hash
// reallocated, because the page kind belongs to the memory itself.
TEST_F(SetoptionTest, LargePagesRestartOnlyOnAChange) {
    large_pages_option = 1;
    EXPECT_EQ(restarts("setoption name Large memory pages value true"), 0);
    EXPECT_EQ(restart_pending, 0);
    EXPECT_EQ(restarts("setoption name large memory pages value false"), 1);
    EXPECT_EQ(large_pages_option, 0);
    EXPECT_EQ(hash_realloc_pending, 1);
    EXPECT_EQ(restart_pending, 1);
}

TEST_F(SetoptionTest, ClearHashEmptiesTheTables) {
    setup_or_fail(start_fen);
    // Marks one entry in each table; an entry that still holds its mark shows that the table was
    // not cleared.
    hash_table[100].move = 0x1234;
    pv_hash_table[100].move = 0x1234;
    // While a search uses the tables the command is ignored, not postponed: the entry is still
    // there afterwards.
    searching = 1;
    restarts("setoption name Clear Hash");
    EXPECT_EQ(hash_table[100].move, 0x1234);
    searching = 0;
    restarts("setoption name clear hash");
    EXPECT_EQ(hash_table[100].move, 0);
    EXPECT_EQ(pv_hash_table[100].move, 0);
}

// Starts from the start position; the tests then call position_command directly, without the
// dispatch in execute_command.
class PositionTest : public ::testing::Test {
protected:
    void SetUp() override { setup_or_fail(start_fen); }
    ControlStateGuard guard;
};

// A full "position" line and the board it must leave.
struct PositionCase {
    const char* line;
    const char* expected_fen;  // as position_to_fen writes it
};

// Moves are played one by one until a word is not a legal move, and those before it stay played.
// In "e2e4 e2e4 d7d5" the second word is illegal for black, so only the first move counts. A
// promotion needs its letter: b7b8 alone is refused. The move number in the expected text stays at
// 1, however many moves are played.
TEST_F(PositionTest, SetsUpAndPlaysTheMoves) {
    const PositionCase cases[] = {
        {"position startpos", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"position startpos moves e2e4 e7e5", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1"},
        {"position  startpos\tmoves  e2e4   e7e5 ", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1"},
        {"position fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1", "4k3/8/8/8/8/8/8/4K2R w K - 0 1"},
        {"position fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1 moves e1g1", "4k3/8/8/8/8/8/8/5RK1 b - - 0 1"},
        {"position fen 4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1 moves e5d6", "4k3/8/3P4/8/8/8/8/4K3 b - - 0 1"},
        {"position fen 4k3/1P6/8/8/8/8/8/4K3 w - - 0 1 moves b7b8q", "1Q2k3/8/8/8/8/8/8/4K3 b - - 0 1"},
        // The generators list no rook or bishop promotion, but the text is still a legal move.
        {"position fen 4k3/1P6/8/8/8/8/8/4K3 w - - 0 1 moves b7b8r", "1R2k3/8/8/8/8/8/8/4K3 b - - 0 1"},
        {"position fen 4k3/1P6/8/8/8/8/8/4K3 w - - 0 1 moves b7b8b", "1B2k3/8/8/8/8/8/8/4K3 b - - 0 1"},
        {"position fen 4k3/1P6/8/8/8/8/8/4K3 w - - 0 1 moves b7b8n", "1N2k3/8/8/8/8/8/8/4K3 b - - 0 1"},
        {"position fen 4k3/8/8/8/8/8/1p6/4K3 b - - 0 1 moves b2b1n", "4k3/8/8/8/8/8/8/1n2K3 w - - 0 1"},
        // The first word that is no legal move ends the list.
        {"position startpos moves e2e4 e2e4 d7d5", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
        {"position startpos moves e2e5 e7e5", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"position fen 4k3/1P6/8/8/8/8/8/4K3 w - - 0 1 moves b7b8", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1"},
        {"position fen 4k3/1P6/8/8/8/8/8/4K3 w - - 0 1 moves b7b8x", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1"},
        {"position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1 moves e2e4", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
        {"position startpos moves e2e4 e7e5 e1e2 e8e7 e2e1 e7e8 0000 d2d4",
         "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w - - 4 1"},
        // Into check, or leaving it, are not legal.
        {"position fen 4k3/8/8/8/8/8/4r3/4K3 w - - 0 1 moves e1f2", "4k3/8/8/8/8/8/4r3/4K3 w - - 0 1"},
        {"position fen 4k3/4r3/8/8/8/8/3P4/4K3 w - - 0 1 moves d2d3", "4k3/4r3/8/8/8/8/3P4/4K3 w - - 0 1"},
        {"position startpos moves", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    };
    for (const PositionCase& c : cases) {
        // A board that none of the cases expects, so a command that did nothing would be noticed.
        setup_or_fail("8/8/8/3k4/8/8/3K4/8 w - - 0 1");
        position_command(c.line);
        EXPECT_EQ(position_to_fen(), c.expected_fen) << c.line;
        // Moves of the game go into the key history and not onto the search stack, so a search
        // always starts at ply 0.
        EXPECT_EQ(cur_state, &ply_states[0]) << c.line;
    }
}

// The FEN must be accepted before anything is replaced. A refusal also skips the move list, which
// would otherwise be played on the old board.
TEST_F(PositionTest, ARefusedFenKeepsThePosition) {
    const char* const lines[] = {
        "position fen",
        "position fen garbage moves e2e4",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1 moves e2e4",
        "position fen 8/8/8/8/8/8/8/8 w - - 0 1",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
    };
    for (const char* line : lines) {
        // One move away from the start position, so falling back to the start position would
        // differ from keeping this one.
        position_command("position startpos moves g1f3");
        const std::string before = position_to_fen();
        const ZobristKey key = cur_state->key;
        position_command(line);
        EXPECT_EQ(position_to_fen(), before) << line;
        EXPECT_EQ(cur_state->key, key) << line;
        // One played move means one step in the history; the refused line must neither clear it
        // nor add to it.
        EXPECT_EQ(key_history_top, 1) << line;
    }
}

TEST_F(PositionTest, VeryLongMoveLists) {
    // 2000 moves of knights going out and back: the history is compacted
    // on the way, and the position at the end is the start position.
    std::string line = "position startpos moves";
    // Each round is four moves that bring the knights home, so 500 rounds make 2000 moves.
    for (int i = 0; i < 500; i++) line += " g1f3 g8f6 f3g1 f6g8";
    line += " e2e4";
    position_command(line.c_str());
    EXPECT_EQ(position_to_fen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    // MAX_PLY slots have to stay free behind the game, because a search adds its own keys after
    // these.
    EXPECT_LT(key_history_top, KEY_HISTORY_SIZE - MAX_PLY);
    EXPECT_EQ(key_history[key_history_top], cur_state->key);

    // Reversible moves only: the history keeps what the repetition tests reach.
    line = "position startpos moves";
    for (int i = 0; i < 600; i++) line += " g1f3 g8f6 f3g1 f6g8";
    position_command(line.c_str());
    // 2400 moves without a capture or pawn move: the counter stops at 255 and does not wrap to a
    // small number.
    EXPECT_EQ(position_to_fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 255 1");
    EXPECT_LT(key_history_top, KEY_HISTORY_SIZE - MAX_PLY);
    EXPECT_EQ(key_history[key_history_top], cur_state->key);
    // The knights are home every four moves, so the key four places back is the same. Compaction
    // that dropped or shifted recent keys would break this and with it the detection of
    // repetitions.
    EXPECT_EQ(key_history[key_history_top - 4], cur_state->key);
}

// Every move stockfish calls legal is played, and nothing else is, for the
// sample positions: all origin-destination pairs and every promotion letter.
TEST_F(PositionTest, AcceptsExactlyTheLegalMovesOfStockfish) {
    Stockfish sf;
    if (!sf.running()) GTEST_SKIP() << "stockfish is needed (Debian package stockfish)";
    const std::vector<std::string> fens = sample_positions(sanitized_build ? 4 : 20);
    for (const std::string& fen : fens) {
        const std::map<std::string, uint64_t> legal = sf.divide(fen, 1);
        // Without this check an unanswered query would make each candidate look illegal.
        ASSERT_FALSE(legal.empty()) << fen;
        std::set<std::string> candidates;
        // Adding the legal moves themselves makes sure that none is missed, should its text differ
        // from those built below. The set removes the duplicates.
        for (const auto& entry : legal) candidates.insert(entry.first);
        for (int from = 0; from < 64; from++)
            for (int to = 0; to < 64; to++) {
                const std::string text = move_name(make_move(from, to));
                candidates.insert(text);
                // Squares are numbered eight to a rank, so the shift gives 0 to 7. Letters are
                // added for both end ranks whatever piece stands on the origin, so wrong
                // promotions are tried as well.
                const int rank = to >> 3;
                if (rank == 0 || rank == 7)
                    for (const char* p = "qrbn"; *p; p++) candidates.insert(text + *p);
            }
        int mismatches = 0;
        for (const std::string& move : candidates) {
            const std::string line = "position fen " + fen + " moves " + move;
            position_command(line.c_str());
            // A fresh FEN starts the history at 0 and a played move raises it to 1, so this tells
            // whether the single move was accepted.
            const bool played = key_history_top == 1;
            const bool expected = legal.count(move) != 0;
            // Reports at most five mismatches per position, so that one broken rule does not flood
            // the log.
            if (played != expected && mismatches++ < 5) ADD_FAILURE() << fen << " " << move << " played " << played;
        }
    }
}

}  // namespace

namespace {

// Runs lines through execute_command on an idle engine and compares what they print.
class CommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        start_idle_engine();
    }
    std::string run(const char* line) {
        return capture_output([line] { execute_command(line); });
    }
    ControlStateGuard guard;
};

// The upper limit for Threads is the number of logical processors but no more than 16: 24 gives 16
// and 2 gives 2. Its default is the current process_count, not a fixed number. White space after
// the command does not matter.
TEST_F(CommandTest, UciReply) {
    logical_processor_count = 24;
    process_count = 3;
    const std::string expected =
#ifdef VESK_X64
        "id name Vesk Qe x64 ZV\n"
#else
        "id name Vesk Qe ZV\n"
#endif
        "id author Dervalo\n"
        "option name Hash type spin min 1 max 1024 default 64\n"
        "option name Ponder type check default false\n"
        "option name MultiPV type spin min 1 max 64 default 1\n"
        "option name Clear Hash type button\n"
        "option name Threads type spin min 1 max 16 default 3\n"
        "option name PV Hash type check default true\n"
        "option name Aspiration window type check default true\n"
        "option name Large memory pages type check default true\n"
        "uciok\n";
    EXPECT_EQ(run("uci"), expected);
    EXPECT_EQ(run("uci\t "), expected);
    logical_processor_count = 2;
    process_count = 1;
    EXPECT_NE(run("uci").find("option name Threads type spin min 1 max 2 default 1\n"), std::string::npos);
}

// Both the played move and the table entry must be gone after "uci".
TEST_F(CommandTest, UciWhileIdleStartsANewGame) {
    position_command("position startpos moves e2e4");
    hash_table[7].move = 0x0123;
    run("uci");
    EXPECT_EQ(position_to_fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(hash_table[7].move, 0);
}

// The first word must match in full and in lower case, unlike option names. Leading spaces and
// further words are accepted.
TEST_F(CommandTest, CommandsMatchOnlyAsTheirWholeFirstWord) {
    struct Case {
        const char* line;
        const char* output;
    };
    const Case cases[] = {
        {"isready", "readyok\n"},      {"  isready", "readyok\n"},  {"isready now", "readyok\n"},
        {"isreadyx", ""},              {"isread", ""},              {"IsReady", ""},
        {"ucinewgamex", ""},           {"ucix", ""},                {"", ""},
        {"stopx", ""},                 {"epdx 5", ""},
        {"gofoo", ""},                 {"go_infinite", ""},         {"positionx fen 8/8/8/8/8/8/8/8 w - -", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.line), c.output) << "'" << c.line << "'";
        EXPECT_EQ(searching, 0) << c.line;
    }
    EXPECT_EQ(position_to_fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
}

// "isready" has to be answered during a search, while commands that would replace the board are
// ignored without a reply.
TEST_F(CommandTest, CommandsThatWaitForTheSearch) {
    searching = 1;
    position_command("position startpos moves e2e4");
    const std::string before = position_to_fen();
    EXPECT_EQ(run("position startpos"), "");
    EXPECT_EQ(run("ucinewgame"), "");
    EXPECT_EQ(run("epd 10"), "");
    // "position startpos", had it been carried out, would have put the start position here.
    EXPECT_EQ(position_to_fen(), before);
    EXPECT_EQ(run("isready"), "readyok\n");
    // A stop during the search only asks for it: the search prints its move.
    EXPECT_EQ(run("stop"), "");
    EXPECT_EQ(stop_requested, 1);
}

// Without a held back move both commands stay silent. With one, either prints it and clears the
// flag, so a repeated command cannot print the move twice.
TEST_F(CommandTest, StopAndPonderhitPrintOnlyAHeldBackBestMove) {
    root_moves[1].move = 1;
    EXPECT_EQ(run("stop"), "");
    EXPECT_EQ(run("ponderhit"), "");

    root_best_move = parse_move("e2e4");
    // The arguments are score, depth and selective depth, as the expected line below shows.
    set_root_best_score(31, 11, 23);
    best_move_pending = 1;
    EXPECT_EQ(run("stop"), "info depth 11 seldepth 23 nodes 0 score cp 31\nbestmove e2e4\n");
    EXPECT_EQ(best_move_pending, 0);
    EXPECT_EQ(run("stop"), "");

    best_move_pending = 1;
    hold_best_move = 1;
    EXPECT_EQ(run("ponderhit"), "info depth 11 seldepth 23 nodes 0 score cp 31\nbestmove e2e4\n");
    EXPECT_EQ(hold_best_move, 0);
    EXPECT_EQ(run("ponderhit"), "");
}

TEST_F(CommandTest, AHeldBackBestMoveIsWrittenBeforeItsPositionIsReplaced) {
    // The line is the held search's, written before anything is reset.
    root_best_move = parse_move("g1f3");
    set_root_best_score(12, 7, 15);
    best_move_pending = 1;
    EXPECT_EQ(run("position startpos moves e2e4"), "info depth 7 seldepth 15 nodes 0 score cp 12\nbestmove g1f3\n");
    EXPECT_EQ(position_to_fen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    // Black is to move after e2e4, so the move must be one of black's to be parsed here.
    root_best_move = parse_move("e7e5");
    // A score this low is printed as a mate distance: -32758 appears as "mate -1" and not in
    // centipawns.
    set_root_best_score(-32758, 3, 4);
    best_move_pending = 1;
    EXPECT_EQ(run("ucinewgame"), "info depth 3 seldepth 4 nodes 0 score mate -1\nbestmove e7e5\n");
    EXPECT_EQ(best_move_pending, 0);
    EXPECT_EQ(root_best_move, 0);
}

}  // namespace

namespace {

// Spoils the state, resets it and checks each variable, once as a first startup and once as a
// later one. The two differ only in multipv_count, which returns to 1 at first but keeps its value
// afterwards, so a restart does not undo the user's MultiPV.
TEST(NewGame, ResetsTheSearchAndControlState) {
    ControlStateGuard guard;
    // Saved and put back by hand, around the loop that overwrites it.
    const int32_t saved_startups = startup_count;
    for (int startups = 0; startups < 2; startups++) {
        int32_t* const dirty[] = {&root_best_score, &root_best_depth, &root_best_seldepth, &root_best_move,
                                  &no_time_limit, &searchmoves_given, &hard_time_limit, &target_time, &searching,
                                  &stop_requested, &max_depth, &iteration_depth, &last_iteration_time,
                                  &output_enabled, &score_dropped,
                                  &first_move_failed_low, &aspiration_failed_high, &best_move_changed,
                                  &best_move_unchallenged, &easy_move_level, &own_clock_increment, &own_clock_time,
                                  &hold_best_move, &best_move_pending, &multipv_count};
        // 77 is the reset value of none of these variables, so one that the reset forgets is
        // found.
        for (int32_t* v : dirty) *v = 77;
        local_nodes = 5;
        search_node_limit = 9;
        startup_count = startups;
        reset_for_new_game(0);
        EXPECT_EQ(local_nodes, 0u);
        EXPECT_EQ(root_best_score, 0);
        EXPECT_EQ(root_best_depth, 0);
        EXPECT_EQ(root_best_seldepth, 0);
        EXPECT_EQ(root_best_move, 0);
        EXPECT_EQ(multipv_count, startups == 0 ? 1 : 77);
        EXPECT_EQ(no_time_limit, 1);
        EXPECT_EQ(searchmoves_given, 0);
        EXPECT_EQ(hard_time_limit, 0);
        EXPECT_EQ(target_time, 0);
        EXPECT_EQ(searching, 0);
        EXPECT_EQ(stop_requested, 0);
        EXPECT_EQ(max_depth, 128);
        EXPECT_EQ(iteration_depth, 128);
        EXPECT_EQ(last_iteration_time, 0);
        EXPECT_EQ(output_enabled, 1);
        EXPECT_EQ(score_dropped, 0);
        EXPECT_EQ(first_move_failed_low, 0);
        EXPECT_EQ(aspiration_failed_high, 0);
        EXPECT_EQ(best_move_changed, 0);
        EXPECT_EQ(best_move_unchallenged, 0);
        EXPECT_EQ(easy_move_level, 0);
        // The same value that the time control test treats as a clock not started, so the first
        // "go" of the new game can start it afresh.
        EXPECT_EQ(own_clock_increment, 0x1FFFFFFF);
        EXPECT_EQ(own_clock_time, 0x1FFFFFFF);
        EXPECT_EQ(hold_best_move, 0);
        EXPECT_EQ(best_move_pending, 0);
        EXPECT_EQ(search_node_limit, 0u);
    }
    startup_count = saved_startups;
}

}  // namespace
