// The 65 releases of the press kit: where each stands, its member and its headline.
// Titles hold a blank at each quote position; the screen puts a quotation mark there.
#pragma once

#include <array>

#include "catalogue/item.hpp"

namespace qzv {

// The 65 releases, page 1 first, within a page by ascending row.
// clang-format off
inline constexpr std::array<CatalogueItem, kItems> Catalogue{{
    {1,  5, 'A', "prod1", Category::ProductLine, "Kestra Introduces The Graphite Pro Series Casting Rods", {0, 0}},
    {1,  6, 'D', "prod2", Category::ProductLine, "New Baitcasting Reels From Kestra Feature Magnetic Cast Control", {0, 0}},
    {1,  7, 'F', "prod3", Category::ProductLine, "Kestra Premium Monofilament Comes In Twelve Tests", {0, 0}},
    {1,  8, 'G', "prod4", Category::ProductLine, "Kestra Plastic Worms Come In 24 New Colors For 1990", {0, 0}},
    {1,  9, 'I', "prod5", Category::ProductLine, "Tackle Boxes From Kestra Offer More Room, Less Weight", {0, 0}},
    {1, 10, 'J', "prod6", Category::ProductLine, "Kestra Adds Deep-Diving Crankbaits To Its Lure Line", {0, 0}},
    {1, 11, 'K', "prod7", Category::ProductLine, "Kestra Spinning Reels Get Three Ball Bearings, Rear Drag", {0, 0}},
    {1, 14, 'M', "spring1", Category::Spring, "Pre-Spawn Bass: Tips For Fishing Those First Warm Weeks", {0, 0}},
    {1, 15, 'N', "spring2", Category::Spring, "Trout Opener: Stream Checklist From Kestra", {0, 0}},
    {1, 16, 'S', "spring3", Category::Spring, "Crappie Run", {0, 0}},
    {1, 17, 'U', "spring4", Category::Spring, "Ice-Out Trolling", {0, 0}},
    {1, 18, 'V', "spring5", Category::Spring, "Spawning Beds And Sight Fishing: What The Pros Recommend", {0, 0}},
    {1, 19, 'W', "spring6", Category::Spring, "Spring Crappie Fishing With Kestra's  Flick  Jig And Float", {38, 44}},
    {1, 20, 'Y', "spring7", Category::Spring, "Early Season Trout Go After Kestra's  Dandy  Brass Spinner", {38, 44}},
    {2,  5, 'A', "summer1", Category::Summer, "Deep Structure Bass: Reading Ledges And Humps In July", {0, 0}},
    {2,  6, 'D', "summer2", Category::Summer, "Night Fishing Tips For Summer Walleyes", {0, 0}},
    {2,  7, 'F', "summer3", Category::Summer, "Topwater Tactics For Hot Summer Days", {0, 0}},
    {2,  8, 'G', "summer4", Category::Summer, "Find The Thermocline And Find The Fish", {0, 0}},
    {2,  9, 'I', "summer5", Category::Summer, "Lunker Bass Fall For The  Old Faithful Frog  At Night", {26, 44}},
    {2, 10, 'J', "summer6", Category::Summer, "Summer Trolling Spreads: How Kestra Pros Cover Open Water Fast", {0, 0}},
    {2, 11, 'K', "summer7", Category::Summer, "Beat The Heat: Fish Before Sunup", {0, 0}},
    {2, 12, 'L', "summer8", Category::Summer, "Weed Line Bass Go For The  Slick  Spinnerbaits", {27, 33}},
    {2, 14, 'M', "fall1", Category::Fall, "Fall Turnover: Where Do The Fish Go?", {0, 0}},
    {2, 15, 'N', "fall2", Category::Fall, "Follow The Baitfish: Kestra's Key To Autumn Bass", {0, 0}},
    {2, 16, 'S', "fall3", Category::Fall, "Walleye On The Rocks: Fall Jig Tricks", {0, 0}},
    {2, 17, 'U', "fall4", Category::Fall, "Cool Nights Heat Up Fishing", {0, 0}},
    {2, 18, 'V', "fall5", Category::Fall, "Fall Walleye Pros Tell Why They Trust The  Raker  Minnow Baits", {43, 49}},
    {2, 19, 'W', "fall6", Category::Fall, "Fall Crankbait Patterns For Shad Lakes", {0, 0}},
    {2, 20, 'Y', "fall7", Category::Fall, "Pros Mimic Autumn Baitfish With The New  Ghost  Tail Spinner", {41, 47}},
    {3,  5, 'A', "winter1", Category::Winter, "Ice Fishing Safety From Kestra", {0, 0}},
    {3,  6, 'D', "winter2", Category::Winter, "New Kestra Tip-Ups Flag Trophy Pike Beneath The Ice", {0, 0}},
    {3,  7, 'F', "winter3", Category::Winter, "Perch Anglers Love The  Flash  Lure", {24, 30}},
    {3,  8, 'G', "winter4", Category::Winter, "Cold-Water Jigging: Tips For Sluggish Winter Walleye", {0, 0}},
    {3,  9, 'I', "winter5", Category::Winter, "New Kestra Ice Augers Cut Through Two Feet In Seconds", {0, 0}},
    {3, 10, 'J', "winter6", Category::Winter, "Ice Crappies Love The  Pinky  Teardrop Jig", {23, 29}},
    {3, 11, 'K', "winter7", Category::Winter, "Read Your Flasher Through The Ice Like A Pro", {0, 0}},
    {3, 14, 'M', "pro01", Category::ProTechnique, "Flipping Heavy Cover: The Pro's Approach", {0, 0}},
    {3, 15, 'N', "pro02", Category::ProTechnique, "Pitching Boat Docks: Tips For Quiet, Accurate Casts", {0, 0}},
    {3, 16, 'S', "pro03", Category::ProTechnique, "The Carolina Rig: A Pro Explains", {0, 0}},
    {3, 17, 'U', "pro04", Category::ProTechnique, "Jig-And-Pig: Still The Big Bass Bait", {0, 0}},
    {3, 18, 'V', "pro05", Category::ProTechnique, "Reading A Graph: What Those Marks Really Mean", {0, 0}},
    {3, 19, 'W', "pro06", Category::ProTechnique, "Planer Boards: Trolling A Wider Spread", {0, 0}},
    {3, 20, 'Y', "pro07", Category::ProTechnique, "Tournament Pros Say Boat Control Is Half The Job", {0, 0}},
    {4,  5, 'A', "pro08", Category::ProTechnique, "Strong Knots: The Palomar And The Improved Clinch", {0, 0}},
    {4,  6, 'D', "pro09", Category::ProTechnique, "Vertical Jigging Deep Timber For Crappie", {0, 0}},
    {4,  7, 'F', "pro10", Category::ProTechnique, "Backtrolling For Walleyes: Slow Presentations The Pros Use", {0, 0}},
    {4,  8, 'G', "pro11", Category::ProTechnique, "Split-Shot Rigs: Finesse Fishing In Clear Water", {0, 0}},
    {4,  9, 'I', "pro12", Category::ProTechnique, "Skipping Jigs Under Docks", {0, 0}},
    {4, 10, 'J', "pro13", Category::ProTechnique, "Light Line, Heavy Fish: Pro Tips", {0, 0}},
    {4, 11, 'K', "pro14", Category::ProTechnique, "Doodling Worms: Tips From Kestra Pros", {0, 0}},
    {4, 12, 'L', "pro15", Category::ProTechnique, "Flasher Units: How The Pros Read Bottom And Fish", {0, 0}},
    {4, 13, 'Z', "pro16", Category::ProTechnique, "The Texas Rig: Sinker, Hook And Pegging", {0, 0}},
    {4, 14, 'M', "pro17", Category::ProTechnique, "Slow-Rolling Spinnerbait Tips", {0, 0}},
    {4, 15, 'N', "pro18", Category::ProTechnique, "Crankbait Tuning: How Tournament Pros Make Plugs Run True", {0, 0}},
    {4, 16, 'S', "pro19", Category::ProTechnique, "Pros Rely On The  Hopper  Jig Retrieve", {18, 25}},
    {4, 17, 'U', "pro20", Category::ProTechnique, "Lake Points: Where The Bass Hold And Why", {0, 0}},
    {4, 18, 'V', "pro21", Category::ProTechnique, "Jerkbait Cadence: The Pause That Pays", {0, 0}},
    {4, 19, 'W', "pro22", Category::ProTechnique, "Drift Fishing Big Rivers For Walleyes", {0, 0}},
    {4, 20, 'Y', "pro23", Category::ProTechnique, "Tournament Pros Say Line Watching Is The Key To Light Bites", {0, 0}},
    {5,  5, 'A', "pro24", Category::ProTechnique, "Cold, Suspended Bass? Fish The Float-And-Fly", {0, 0}},
    {5,  6, 'D', "pro25", Category::ProTechnique, "Downrigger Basics: Setting Depths For King Salmon", {0, 0}},
    {5,  7, 'F', "pro26", Category::ProTechnique, "Bottom Bouncers For Big Walleyes", {0, 0}},
    {5,  8, 'G', "pro27", Category::ProTechnique, "Worm-Fishing Secrets From Kestra's Touring Pros", {0, 0}},
    {5,  9, 'I', "pro28", Category::ProTechnique, "Tips From Kestra's Own  The Flipping Kid  On Flooded Timber", {24, 41}},
    {5, 10, 'J', "pro29", Category::ProTechnique, "Reading Current Seams: Where River Fish Hold", {0, 0}},
}};
// clang-format on

}  // namespace qzv
