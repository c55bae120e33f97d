#pragma once
// The mascot's behaviour: a state machine of activities with timers and random choices that
// decides where the mascot goes and what posture it wants, and drives its body. Lengths are
// layer pixels (heights measured upward from the floor line); 100 body units are the mascot's
// size. Plain C++ on the UI thread, stepped once per frame with an explicit dt.
#include "app/ui/ondrel/ondrel_motion.hpp"

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ondrel::app {

// A stretch of floor along x.
struct Stretch {
    double start = 0;
    double end = 0;
    friend bool operator==(const Stretch&, const Stretch&) = default;
};

// The top of a piece of gear the mascot may stand on, `height` above the floor line.
struct Perch {
    double left = 0;
    double right = 0;
    double height = 0;
    double middle() const { return (left + right) / 2; }
    double width() const { return right - left; }
    friend bool operator==(const Perch&, const Perch&) = default;
};

enum class Activity { walking, jumping, standing, sitting, lying, sleeping, held };
const char* activityName(Activity activity);

class Ondrel {
  public:
    explicit Ondrel(std::uint64_t seed);
    // With a scripted random source (each draw a real in [0, 1)).
    explicit Ondrel(std::function<double()> draw);
    Ondrel(const Ondrel&) = delete;
    Ondrel& operator=(const Ondrel&) = delete;

    // One frame: dt in seconds, size the mascot's size in layer pixels, level the input level,
    // width the layer's width. `occupied` is the floor taken by gear (and by the page's edge).
    void step(const std::vector<Stretch>& occupied, const std::vector<Perch>& perches, double dt, double size,
              double level, double width);

    // Gestures.
    void touch();
    // Starts holding; false while it jumps.
    bool pickUp();
    // The held mascot's foot point: x along the floor, height above the floor line.
    void carry(double x, double height);
    void putDown();

    const OndrelPose& pose() const { return body_.pose; }
    bool resting() const;
    double rise() const { return body_.height * scale; }
    bool carried() const { return body_.carried(); }
    int facing() const { return std::cos(body_.yaw) >= 0 ? 1 : -1; }

    double x = 80;
    Activity activity = Activity::sleeping;
    double scale = 1;

    const OndrelBody& body() const { return body_; }
    double goal() const { return goal_; }
    double timer() const { return timer_; }
    double heard() const { return heard_; }
    double sinceTouch() const { return sinceTouch_; }
    double climbIn() const { return climbIn_; }
    double perchTime() const { return perchTime_; }
    const std::optional<Perch>& perch() const { return perch_; }
    const std::optional<BodySpot>& hop() const { return hop_; }
    bool hopping() const { return hopping_; }

    // The floor rules, in layer pixels.
    static std::vector<Stretch> freeFloor(const std::vector<Stretch>& occupied, double width, double size);
    static double nearestTo(const std::vector<Stretch>& stretches, double x);
    static double gearMiddle(const std::vector<Stretch>& occupied, double width);

  private:
    bool bodyFree() const { return !body_.carried() && !(body_.landing > 0) && !(body_.shake > 0); }
    double pick(const std::vector<Stretch>& free);
    std::optional<Perch> perchAt(double at, double height) const;
    std::optional<Perch> neighbour(const Perch& current);
    void wander();
    void hopTo(const Perch& target);
    void goUp(const Perch& perch, double width);
    void walkTo(double to);
    void jumpDown(double width);
    void begin(Activity next, double seconds);
    void activityRule(const std::vector<Stretch>& free, bool loud, bool veryLoud);

    OndrelRandom random_;
    OndrelBody body_;
    double goal_ = 0;
    double timer_ = 20;
    double asleepFor_ = 0;
    double heard_ = 0;
    double sinceTouch_ = 99;
    std::optional<BodySpot> hop_;
    std::optional<Perch> perch_;
    double perchTime_ = 0;
    double climbIn_ = 40;
    std::vector<Perch> perches_;
    double size_ = 100;
    double width_ = 0;
    bool hopping_ = false;
};

}  // namespace ondrel::app
