#!/usr/bin/env python3
"""Writes the seed corpus of nam_file_fuzz: small A2 captures, a container and broken variants."""
import json, os, random

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "nam_file_fuzz")
kernels = [6] * 14 + [15, 15] + [6] * 7
dilations = [1, 3, 7, 17, 41, 101, 239] * 2 + [1, 13] + [1, 3, 7, 17, 41, 101, 239]

def count(c):
    return c + sum(c * c * k + 3 * c + c * c for k in kernels) + 16 * c + 2

def wavenet(c, n=None, seed=1):
    rng = random.Random(seed)
    n = count(c) if n is None else n
    return {
        "version": "0.5.4", "architecture": "WaveNet", "sample_rate": 48000,
        "metadata": {"name": "seed", "gear_type": "amp", "loudness": -18.0,
                     "training": {"validation_esr": 0.01}},
        "config": {"layers": [{
            "input_size": 1, "condition_size": 1, "channels": c, "bottleneck": c,
            "kernel_sizes": kernels, "dilations": dilations,
            "activation": [{"type": "LeakyReLU", "negative_slope": 0.01}] * 23,
            "gating_mode": "none", "head1x1": {"active": False},
            "layer1x1": {"active": True, "groups": 1},
            "head": {"out_channels": 1, "kernel_size": 16, "bias": True}}],
            "head": None, "head_scale": 0.02},
        "weights": [round(rng.uniform(-0.1, 0.1), 4) for _ in range(n)],
    }

seeds = {
    "small.nam": wavenet(3),
    "short.nam": wavenet(3, count(3) - 1),
    "container.nam": {"version": "0.5.4", "architecture": "SlimmableContainer",
                      "metadata": {"name": "box"},
                      "config": {"submodels": [{"max_value": 1.0, "model": wavenet(3, seed=2)},
                                               {"max_value": 0.5, "model": wavenet(3, 10)},
                                               {"max_value": 0.7, "model": {"architecture": "LSTM"}}]}},
    "lstm.nam": {"version": "1", "architecture": "LSTM", "config": {}},
}
bad = wavenet(3)
bad["config"]["layers"][0]["dilations"][5] = 100
seeds["dilation.nam"] = bad
os.makedirs(here, exist_ok=True)
for name, value in seeds.items():
    with open(os.path.join(here, name), "w") as f:
        json.dump(value, f, separators=(",", ":"))
with open(os.path.join(here, "broken.nam"), "w") as f:
    f.write('{"version": "1", "architecture": "WaveNet", "config": [')
