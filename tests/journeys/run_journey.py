"""Runs one journey function of a journeys module; its exit status is the verdict."""
import importlib
import importlib.util
import sys
import traceback

import quiva_journey


def main():
    module_name, journey_name = sys.argv[1], sys.argv[2]
    if module_name.endswith(".py"):
        # A file elsewhere, such as a benchmark that uses the same set-up.
        specification = importlib.util.spec_from_file_location("journey_module", module_name)
        module = importlib.util.module_from_spec(specification)
        specification.loader.exec_module(module)
    else:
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
