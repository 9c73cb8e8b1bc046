"""Runs one journey function of a journeys module; its exit status is the verdict."""
import importlib
import sys
import traceback

import quiva_journey


def main():
    module_name, journey_name = sys.argv[1], sys.argv[2]
    module = importlib.import_module(module_name)
    journey = quiva_journey.Journey()
    try:
        getattr(module, journey_name)(journey)
    except Exception:
        traceback.print_exc()
        journey.dump_logs()
        return 1
    finally:
        journey.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
