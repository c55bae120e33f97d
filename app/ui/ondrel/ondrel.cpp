/*
 * Drives a small animated creature that walks the floor of a layer, climbs onto perches, naps, and
 * reacts to sound and touch. Each step takes the current floor stretches, perches and sound level,
 * settles the activity, hands the body a target, leap or posture, then reads x back from the body.
 * Positions, perches and goals here are in layer units, while the body works at a size of 100, so
 * values are divided by scale going in and multiplied coming out. Touching, picking up, carrying
 * and putting down change the state between steps, and the next step carries it on.
 */
#include "app/ui/ondrel/ondrel.hpp"

#include <algorithm>
#include <cmath>

namespace ondrel::app {

const char* activityName(Activity activity) {
    switch (activity) {
        case Activity::walking: return "walking";
        case Activity::jumping: return "jumping";
        case Activity::standing: return "standing";
        case Activity::sitting: return "sitting";
        case Activity::lying: return "lying";
        case Activity::sleeping: return "sleeping";
        case Activity::held: return "held";
    }
    // Reached only by a value outside the enumerators, as the switch has no default.
    return "";
}

// body_ is built from random_, so random_ must be declared first in the class: members are
// initialised in declaration order, not in the order written here.
Ondrel::Ondrel(std::uint64_t seed) : random_(seed), body_(random_) { body_.x = x; }

Ondrel::Ondrel(std::function<double()> draw) : random_(std::move(draw)), body_(random_) { body_.x = x; }

bool Ondrel::resting() const {
    return activity != Activity::walking && activity != Activity::jumping && activity != Activity::held &&
           body_.still();
}

// Starts with one stretch and lets each occupied stretch cut it, keeping 0.8 of the size clear on
// both sides. With size 100, width 1000 and gear at 400–500, 80–920 becomes 80–320 and 580–920.
std::vector<Stretch> Ondrel::freeFloor(const std::vector<Stretch>& occupied, double width, double size) {
    const double m = 0.8 * size;
    std::vector<Stretch> free{{m, width - m}};
    for (const Stretch& taken : occupied) {
        std::vector<Stretch> cut;
        for (const Stretch& f : free) {
            if (taken.start - m > f.start) cut.push_back({f.start, std::min(f.end, taken.start - m)});
            if (taken.end + m < f.end) cut.push_back({std::max(f.start, taken.end + m), f.end});
        }
        free = std::move(cut);
    }
    // A layer no wider than 1.6 sizes starts with its ends swapped or equal. Such stretches must
    // go, because std::clamp in nearestTo needs start not above end.
    std::erase_if(free, [](const Stretch& s) { return !(s.end > s.start); });
    return free;
}

// Returns the point itself when there are no stretches; the distance of -1 marks that nothing has
// been found yet. On a tie the earlier stretch wins.
double Ondrel::nearestTo(const std::vector<Stretch>& stretches, double at) {
    double best = at;
    double bestDistance = -1;
    for (const Stretch& s : stretches) {
        const double c = std::clamp(at, s.start, s.end);
        if (bestDistance < 0 || std::abs(c - at) < bestDistance) {
            best = c;
            bestDistance = std::abs(c - at);
        }
    }
    return best;
}

double Ondrel::gearMiddle(const std::vector<Stretch>& occupied, double width) {
    if (occupied.empty()) return width / 2;
    // Looks only at the first and last entries, so the list has to run from left to right.
    return (occupied.front().start + occupied.back().end) / 2;
}

// Draws a stretch first and then a point in it, so a short stretch is as likely as a long one.
// Without free floor the creature's own place comes back, and walkTo then starts no walk.
double Ondrel::pick(const std::vector<Stretch>& free) {
    if (free.empty()) return x;
    const Stretch& s = free[static_cast<std::size_t>(random_.nextInt(static_cast<int>(free.size())))];
    return s.start + (s.end - s.start) * random_.next();
}

// Among perches reaching within 4 units of the point, takes the one nearest in height, which tells
// stacked perches apart.
std::optional<Perch> Ondrel::perchAt(double at, double height) const {
    std::optional<Perch> best;
    for (const Perch& p : perches_) {
        if (at < p.left - 4 || at > p.right + 4) continue;
        if (!best || std::abs(p.height - height) < std::abs(best->height - height)) best = p;
    }
    return best;
}

// Keeps the best perch on each side, scored by gap plus height difference, and draws between the
// sides if both have one. With size 100, a perch 30 away and 70 higher scores 100 and is within
// both limits (gap 60, rise 150).
std::optional<Perch> Ondrel::neighbour(const Perch& current) {
    std::optional<Perch> left, right;
    double leftScore = 0, rightScore = 0;
    for (const Perch& p : perches_) {
        if (p == current) continue;
        const double rise = std::abs(p.height - current.height);
        if (rise > 1.5 * size_) continue;
        // One unit of overlap still counts as beside; perches that overlap more, such as one
        // straight above, are on neither side and are skipped.
        const bool onRight = p.left >= current.right - 1;
        const bool onLeft = !onRight && p.right <= current.left + 1;
        if (!onRight && !onLeft) continue;
        const double gap = onRight ? p.left - current.right : current.left - p.right;
        if (gap > 0.6 * size_) continue;
        const double score = gap + rise;
        std::optional<Perch>& side = onRight ? right : left;
        double& best = onRight ? rightScore : leftScore;
        if (!side || score < best) {
            side = p;
            best = score;
        }
    }
    if (left && right) return random_.nextBool() ? left : right;
    return left ? left : right;
}

void Ondrel::begin(Activity next, double seconds) {
    activity = next;
    timer_ = seconds;
}

// Drops any planned leap, so that arriving ends in standing or sitting. Under 2 units the activity
// and its timer stay as they were.
void Ondrel::walkTo(double to) {
    hop_.reset();
    hopping_ = false;
    goal_ = to;
    if (std::abs(to - x) >= 2) begin(Activity::walking, 0);
}

// Plans a walk to a take-off point beside the perch; activityRule turns hop_ into the leap on
// arrival. The run-up grows with height: at scale 2 and height 300 it is (0.15 * 150 + 34) * 2 =
// 113 units from the middle.
void Ondrel::goUp(const Perch& perch, double width) {
    const double mid = perch.middle();
    const double d = (0.15 * perch.height / scale + 34) * scale;
    double g = x > mid ? mid + d : mid - d;
    // A run-up that would start too near an edge of the layer is taken from the perch's other side.
    if (g < d / 2 || g > width - d / 2) g = 2 * mid - g;
    // Restarts the wait that step counts down before it sends the creature climbing again.
    climbIn_ = 60 + 90 * random_.next();
    hopping_ = false;
    hop_ = BodySpot{perch.height, mid};
    goal_ = g;
    activity = Activity::walking;
}

// Needs perch_ to be set. Walks to the edge facing the target and plans a landing just inside the
// target's near edge: with size 100, from 0–200 to 230–300, it takes off at 175 and lands at 255.
void Ondrel::hopTo(const Perch& target) {
    const Perch& current = *perch_;
    hopping_ = true;
    // The inset is at most half the width, so on a narrow perch the point is its middle and not
    // beyond the far edge.
    const double m = std::min(0.25 * size_, current.width() / 2);
    const double m2 = std::min(0.25 * size_, target.width() / 2);
    double takeOff = 0, landingX = 0;
    if (target.middle() > current.middle()) {
        takeOff = current.right - m;
        landingX = target.left + m2;
    } else {
        takeOff = current.left + m;
        landingX = target.right - m2;
    }
    hop_ = BodySpot{target.height, landingX};
    goal_ = takeOff;
    activity = Activity::walking;
}

void Ondrel::jumpDown(double width) {
    if (!perch_) return;
    const double d = (0.15 * perch_->height / scale + 34) * scale;
    const int f = facing();
    const double room = f > 0 ? width - (x + d) : x - d;
    double landingX = 0;
    // Leaps the way it faces if more than half a leap's length remains beyond the landing;
    // otherwise it takes the side with more room left.
    if (room > d / 2) {
        landingX = x + f * d;
    } else {
        landingX = x - d >= width - (x + d) ? x - d : x + d;
    }
    hop_.reset();
    hopping_ = false;
    activity = Activity::jumping;
    body_.leapTo = BodySpot{0, landingX / scale};
    perch_.reset();
}

void Ondrel::wander() {
    const Perch current = *perch_;
    const double m = std::min(0.25 * size_, current.width() / 2);
    const std::optional<Perch> next = neighbour(current);
    // One draw serves both tests: below 0.45 it hops if there is a neighbour, from 0.8 it sits,
    // and in between it walks. Without a neighbour the low draws also go to walking.
    const double r = random_.next();
    if (next && r < 0.45) {
        hopTo(*next);
        return;
    }
    const double lo = current.left + m;
    const double hi = current.right - m;
    // A perch too narrow for a stroll is only sat on: with size 100 and width 60 the insets leave
    // 10 units, under the 15 needed.
    if (hi - lo <= 0.15 * size_ || r >= 0.8) {
        begin(Activity::sitting, 4 + 6 * random_.next());
        return;
    }
    double to = lo + (hi - lo) * random_.next();
    // Swaps a barely visible walk for one to the farther end of the range.
    if (std::abs(to - x) < 0.15 * size_) to = x - lo > hi - x ? lo : hi;
    walkTo(to);
}

void Ondrel::step(const std::vector<Stretch>& occupied, const std::vector<Perch>& perches, double dt, double size,
                  double level, double width) {
    // A long pause between calls counts as at most 0.1 s, so timers and body don't leap ahead.
    dt = std::clamp(dt, 0.0, 0.1);
    scale = size / 100;
    size_ = size;
    width_ = width;
    perches_ = perches;

    sinceTouch_ += dt;
    const bool loud = level > 0.02;
    // Seconds of sound, lost twice as fast as gained: after 4 s of sound, half a second of quiet
    // brings it back to 3, where the creature is no longer drawn to the gear.
    heard_ = loud ? heard_ + dt : std::max(heard_ - 2 * dt, 0.0);
    timer_ -= dt;
    asleepFor_ = activity == Activity::sleeping ? asleepFor_ + dt : 0;

    const std::vector<Stretch> free = freeFloor(occupied, width, size);
    if (activity == Activity::held) sinceTouch_ = 0;
    const bool veryLoud = level > 0.2;

    // Perch upkeep.
    if (perch_ && activity != Activity::jumping) {
        // The perch is looked up afresh from place and height in each step, so the creature
        // follows gear that moves or changes height a little.
        if (const std::optional<Perch> found = perchAt(x, body_.ground * scale)) {
            perch_ = found;
            body_.ground = found->height / scale;
            perchTime_ -= dt;
            const bool asleep = activity == Activity::sleeping;
            // Asleep, the sleep timer decides instead of the perch time; its end makes the
            // creature jump down, as activityRule ends sleep by time only on the floor. Very loud
            // sound keeps it up here so that activityRule can wake it in the same step.
            const bool stays = (!asleep && perchTime_ > 0) || (asleep && (timer_ > 0 || veryLoud));
            if (!stays) {
                jumpDown(width);
            } else if (activity == Activity::standing && bodyFree()) {
                const double m = std::min(0.25 * size, found->width() / 2);
                const double lo = found->left + m;
                const double hi = found->right - m;
                if (x < lo - 2 || x > hi + 2) walkTo(std::clamp(x, lo, hi));
            }
        } else if (!body_.carried()) {
            jumpDown(width);  // the gear moved away from under it
        }
    }

    // Climbing.
    if (!perch_ && activity != Activity::sleeping) climbIn_ -= dt;
    if (climbIn_ <= 0 && !perches.empty() && !perch_ && bodyFree() &&
        (activity == Activity::standing || activity == Activity::sitting || activity == Activity::lying)) {
        goUp(perches[static_cast<std::size_t>(random_.nextInt(static_cast<int>(perches.size())))], width);
    }

    activityRule(free, loud, veryLoud);

    // Floor idling: drawn to the gear by sound, or off the gear's floor.
    if (activity != Activity::walking && activity != Activity::jumping && activity != Activity::held && bodyFree() &&
        !perch_) {
        const double aim = free.empty() ? x : nearestTo(free, gearMiddle(occupied, width));
        // Acts only when more than half a size from the aim, so a creature already near the gear
        // stays put while the sound goes on.
        if (heard_ > 3 && std::abs(aim - x) > size / 2) {
            if (!perches.empty() && random_.next() < 0.4) {
                goUp(perches[static_cast<std::size_t>(random_.nextInt(static_cast<int>(perches.size())))], width);
            } else {
                walkTo(aim);
            }
        } else if (!free.empty()) {
            // Gear counts up to 0.35 of the size beyond its edges, while free floor begins at 0.8,
            // so the walk ends well outside this zone and doesn't set off another.
            const bool onGear = std::any_of(occupied.begin(), occupied.end(), [&](const Stretch& s) {
                return s.start - 0.35 * size < x && x < s.end + 0.35 * size;
            });
            if (onGear) walkTo(nearestTo(free, x));
        }
    }

    // Hand-over to the body.
    body_.x = x / scale;
    if (activity == Activity::walking) {
        body_.target = goal_ / scale;
    } else {
        body_.target.reset();
    }
    // Left alone during a jump, because activityRule reads the ground at landing to tell a perch
    // from the floor.
    if (!perch_ && activity != Activity::jumping) body_.ground = 0;
    body_.hurry = heard_ > 3;
    switch (activity) {
        case Activity::walking:
        case Activity::standing:
        case Activity::jumping:
        case Activity::held: body_.posture = Posture::stand; break;
        case Activity::sitting: body_.posture = Posture::sit; break;
        case Activity::lying: body_.posture = Posture::sphinx; break;
        case Activity::sleeping: body_.posture = asleepFor_ > 25 ? Posture::sideLie : Posture::curl; break;
    }
    body_.attentive = activity != Activity::sleeping && (loud || sinceTouch_ < 4) ? 1 : 0;
    body_.wagging = sinceTouch_ < 3 ? 1 : 0;

    // The body moves in slices of at most 1/30 s, whatever the frame rate: 0.05 s becomes one full
    // slice and one of about 0.017 s. The 1e-9 limit drops rounding leftovers.
    constexpr double slice = 1.0 / 30;
    for (double remaining = dt; remaining > 1e-9; remaining -= slice) body_.step(std::min(remaining, slice), level);
    x = body_.x * scale;
}

void Ondrel::activityRule(const std::vector<Stretch>& free, bool loud, bool veryLoud) {
    const bool timeUp = timer_ <= 0;
    switch (activity) {
        case Activity::walking:
            // A goal chosen earlier in this step has not reached the body yet, so x is also
            // compared with goal_; otherwise the end of an old walk could pass for the new one.
            if (body_.arrived() && std::abs(x - goal_) <= 1e-6) {
                if (hop_) {
                    const BodySpot hop = *hop_;
                    hop_.reset();
                    activity = Activity::jumping;
                    body_.leapTo = BodySpot{hop.height / scale, hop.x / scale};
                } else if (heard_ > 3) {
                    begin(Activity::sitting, 10 + 6 * random_.next());
                } else {
                    begin(Activity::standing, 1.5);
                }
            }
            break;
        case Activity::jumping:
            if (!body_.leapTo && !body_.leap && body_.settled()) {
                if (body_.ground > 1e-6) {
                    perch_ = perchAt(x, body_.ground * scale);
                    if (!perch_) body_.ground = 0;  // landed where the gear no longer is
                } else {
                    perch_.reset();
                }
                // A hop between perches keeps the running perch time, so hopping about doesn't
                // prolong the stay. Coming up from the floor starts a new 25 to 60 s.
                if (!hopping_ || !perch_) {
                    perchTime_ = 25 + 35 * random_.next();
                    if (perch_) {
                        begin(Activity::sitting, 6 + 6 * random_.next());
                    } else {
                        begin(Activity::standing, 1.5);
                    }
                } else {
                    begin(Activity::standing, 1 + 2 * random_.next());
                }
                hopping_ = false;
            }
            break;
        case Activity::standing:
            if (!timeUp) break;
            if (perch_) {
                wander();
            } else if (!perches_.empty()) {
                const Perch chosen = perches_[static_cast<std::size_t>(random_.nextInt(static_cast<int>(perches_.size())))];
                // This climb doesn't wait for climbIn_, but goUp restarts that countdown.
                if (random_.next() < 0.45) {
                    goUp(chosen, width_);
                } else {
                    begin(Activity::sitting, 4 + 6 * random_.next());
                }
            } else {
                begin(Activity::sitting, 4 + 6 * random_.next());
            }
            break;
        case Activity::sitting:
            if (!timeUp) break;
            if (perch_ && random_.next() < 0.6) {
                begin(Activity::standing, 1 + random_.next());
            } else {
                begin(Activity::lying, 8 + 10 * random_.next());
            }
            break;
        case Activity::lying:
            if (!timeUp) break;
            // Sound puts off sleep, with another look after 4 s.
            if (loud) {
                timer_ = 4;
            } else {
                begin(Activity::sleeping, 30 + 60 * random_.next());
            }
            break;
        case Activity::sleeping:
            if (veryLoud) {
                begin(Activity::lying, 6);
            } else if (timeUp && !perch_) {
                walkTo(pick(free));
            }
            break;
        case Activity::held: break;
    }
}

// Wakes a sleeper into lying and gives one that already lies at least 6 s more; in other
// activities only the time since the touch restarts, which step turns into attention and wagging.
void Ondrel::touch() {
    sinceTouch_ = 0;
    if (activity == Activity::sleeping) {
        begin(Activity::lying, 8);
    } else if (activity == Activity::lying) {
        timer_ = std::max(timer_, 6.0);
    }
}

// Refuses during a jump, and the caller learns this from the result. Otherwise it drops the perch
// and any planned leap, and holds the body where it is now, so it doesn't jerk.
bool Ondrel::pickUp() {
    if (activity == Activity::jumping || body_.leap) return false;
    hop_.reset();
    perch_.reset();
    body_.ground = 0;
    sinceTouch_ = 0;
    begin(Activity::held, 0);
    body_.hold = BodySpot{body_.height, x / scale};
    return true;
}

void Ondrel::carry(double at, double height) {
    if (activity != Activity::held) return;
    body_.hold = BodySpot{std::max(height, 0.0) / scale, at / scale};
}

// Settles on the highest perch under the creature, or on the floor if there is none, since pickUp
// has already cleared perch and ground.
void Ondrel::putDown() {
    if (activity != Activity::held) return;
    std::optional<Perch> highest;
    for (const Perch& p : perches_) {
        if (x < p.left - 4 || x > p.right + 4) continue;
        // A perch may be slightly above the body: with size 100 and the body at 80, one at 84
        // still counts and one at 90 doesn't.
        if (p.height > body_.height * scale + 0.05 * size_) continue;
        if (!highest || p.height > highest->height) highest = p;
    }
    body_.hold.reset();
    if (highest) {
        perch_ = highest;
        perchTime_ = 25 + 35 * random_.next();
        body_.ground = highest->height / scale;
    }
    begin(Activity::standing, 2.5);
}

}  // namespace ondrel::app
