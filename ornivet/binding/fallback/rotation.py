# The rotation helpers step by step through the module's `np`, for the calls the native path
# does not take (numpy scalars other than float64, a rebound `np`). Each fallback receives
# the dictionary of all fallbacks first.


def single_radian_rotation_matrix(fallbacks, angle_radian):
    rotation_matrix = np.zeros((3, 3))
    rotation_matrix[0, 0] = np.cos(angle_radian)
    rotation_matrix[0, 2] = np.sin(angle_radian)
    rotation_matrix[1, 1] = 1
    rotation_matrix[2, 0] = -np.sin(angle_radian)
    rotation_matrix[2, 2] = np.cos(angle_radian)
    return rotation_matrix


def radian_to_rotation_matrix(fallbacks, roll, pitch):
    roll_matrix = np.zeros((3, 3))
    roll_matrix[0, 0] = 1
    roll_matrix[1, 1] = np.cos(roll)
    roll_matrix[1, 2] = -np.sin(roll)
    roll_matrix[2, 1] = np.sin(roll)
    roll_matrix[2, 2] = np.cos(roll)
    pitch_matrix = fallbacks["single_radian_rotation_matrix"](fallbacks, pitch)
    return np.dot(pitch_matrix, roll_matrix)
