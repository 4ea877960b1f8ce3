// Moving a ghost: one pixel and the tunnel, the blocked turn, and the turn toward a target that
// both the chase and the eyes' way home make.
#include "ghost_fixture.h"

namespace ghost_test {
namespace {

using Motion = GhostTest;

// Drives the three movement routines one call at a time on a ghost built by free_ghost, and checks
// the return value, the heading and the position. The link between them is motion_state:
// ghost_step leaves the four pass flags there, and the two turning routines decide from those
// flags. The step test therefore uses the real maze, while the turn tests write the flags by hand
// and can set up openings that the maze does not have at that spot.
struct StepCase {
    const char* name;
    int16_t x, y;
    uint16_t direction;
    int16_t blocked, end_x, end_y;
};

// A return of 0 means only that no wall stopped the ghost: with a heading that is not one of the
// four letters it also returns 0 and stays put. On row 85 the wrap replaces the step, so left from
// x 3 gives 150, while left from 4 is a plain step to 3.
TEST_F(Motion, StepMovesOnePixelAndWrapsThroughTheTunnel) {
    const StepCase cases[] = {
        {"left", 37, 29, 'L', 0, 36, 29},
        {"right", 37, 29, 'R', 0, 38, 29},
        {"up", 37, 29, 'U', 0, 37, 28},
        {"down", 37, 29, 'D', 0, 37, 30},
        {"into the wall above the exit", 77, 61, 'U', 1, 77, 61},
        {"into the door", 77, 61, 'D', 1, 77, 61},
        {"no direction", 37, 29, 0, 0, 37, 29},
        {"a space is no direction", 37, 29, ' ', 0, 37, 29},
        {"left out of the tunnel", 3, 85, 'L', 0, 150, 85},
        {"right out of the tunnel", 150, 85, 'R', 0, 3, 85},
        {"left in the tunnel", 4, 85, 'L', 0, 3, 85},
        {"right in the tunnel", 149, 85, 'R', 0, 150, 85},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        Ghost g = free_ghost(c.x, c.y, dir_up, roamer);
        // free_ghost accepts only a Direction, so the raw value is stored afterwards; this lets
        // the table include 0 and a space.
        g.direction = c.direction;
        EXPECT_EQ(ghost_step(g), c.blocked);
        EXPECT_EQ(g.x, c.end_x);
        EXPECT_EQ(g.y, c.end_y);
        // The flags describe the place where the ghost now stands.
        EXPECT_EQ(motion_state.pass_left, can_go_left(g.x, g.y));
        EXPECT_EQ(motion_state.pass_right, can_go_right(g.x, g.y));
        EXPECT_EQ(motion_state.pass_up, can_go_up(g.x, g.y));
        EXPECT_EQ(motion_state.pass_down, can_go_down(g.x, g.y));
    }
}

struct BlockedCase {
    uint16_t direction;
    int16_t left, right, up, down;
    uint16_t expected;
};

// A blocked ghost turns only to the sides of its heading, trying right before left and up before
// down. Heading up with both sides shut, it keeps 'U' even though down is open: this routine does
// not turn back.
TEST_F(Motion, TurnWhenBlocked) {
    const BlockedCase cases[] = {
        {'U', 1, 1, 0, 1, 'R'}, {'U', 1, 0, 0, 1, 'L'}, {'U', 0, 0, 1, 1, 'U'},
        {'D', 0, 1, 1, 0, 'R'}, {'D', 1, 0, 1, 0, 'L'}, {'D', 0, 0, 0, 0, 'D'},
        {'R', 1, 0, 1, 1, 'U'}, {'R', 1, 0, 0, 1, 'D'}, {'L', 1, 1, 0, 0, 'L'},
        {'L', 0, 1, 1, 0, 'U'}, {0, 1, 1, 1, 1, 0},
    };
    for (const BlockedCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << char(c.direction) << c.left << c.right << c.up << c.down);
        Ghost g = free_ghost(37, 29, dir_up, roamer);
        g.direction = c.direction;
        // The real maze is open on all four sides at (37, 29), so the expected turns come out only
        // if the routine goes by these flags.
        motion_state.pass_left = c.left;
        motion_state.pass_right = c.right;
        motion_state.pass_up = c.up;
        motion_state.pass_down = c.down;
        EXPECT_EQ(ghost_turn_blocked(g), 0);
        EXPECT_EQ(g.direction, c.expected);
    }
}

struct TowardCase {
    const char* what;
    uint16_t direction;
    int16_t left, right, up, down; // the pass flags
    int16_t target_x, target_y;    // the ghost stands at (37, 29)
    bool turned;
    uint16_t expected;
};

// Only the axis across the heading counts. Heading up toward (90, 0), the ghost turns right
// because 90 is greater than 37, even though going on up would also bring it nearer. If the
// target's side is shut, or the target is level on that axis, the heading stays and the result is
// false; the opposite side is not tried.
TEST_F(Motion, TurnTowardCrossesTheHeadingToAnOpenSide) {
    const TowardCase cases[] = {
        {"up, target right", 'U', 1, 1, 1, 1, 90, 0, true, 'R'},
        {"down, target left", 'D', 1, 1, 1, 1, 0, 200, true, 'L'},
        {"up, target right but shut", 'U', 1, 0, 1, 1, 90, 29, false, 'U'},
        {"up, target left, only right open", 'U', 0, 1, 1, 1, 0, 29, false, 'U'},
        {"up, target straight above", 'U', 1, 1, 1, 1, 37, 0, false, 'U'},
        {"left, target above", 'L', 1, 1, 1, 1, 0, 0, true, 'U'},
        {"right, target below", 'R', 1, 1, 1, 1, 90, 100, true, 'D'},
        {"right, target below but shut", 'R', 1, 1, 1, 0, 90, 100, false, 'R'},
        {"left, target on the same row", 'L', 1, 1, 1, 1, 0, 29, false, 'L'},
        {"no heading", 0, 1, 1, 1, 1, 90, 100, false, 0},
    };
    for (const TowardCase& c : cases) {
        SCOPED_TRACE(c.what);
        Ghost g = free_ghost(37, 29, dir_up, roamer);
        g.direction = c.direction;
        motion_state.pass_left = c.left;
        motion_state.pass_right = c.right;
        motion_state.pass_up = c.up;
        motion_state.pass_down = c.down;
        // The result tells the caller whether the heading was changed, so it must agree with the
        // direction checked next.
        EXPECT_EQ(turn_toward(g, c.target_x, c.target_y), c.turned);
        EXPECT_EQ(g.direction, c.expected);
        EXPECT_EQ(g.x, 37) << "a turn does not move";
        EXPECT_EQ(g.y, 29);
    }
}

} // namespace
} // namespace ghost_test
